// Answers the program's password prompts as a user would: while it lives, a
// timer watches for a shown window whose title line reads title and that has
// a password box, types the next answer of its list into the box and presses
// OK; an empty answer presses Cancel. Prompts past the list are cancelled.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTimer;

namespace progtest {

class PasswordAnswerer {
public:
    explicit PasswordAnswerer(QStringList answers, QString title = QStringLiteral("Password"));
    ~PasswordAnswerer();
    PasswordAnswerer(const PasswordAnswerer&) = delete;
    PasswordAnswerer& operator=(const PasswordAnswerer&) = delete;

    // Saves a picture of each prompt, before it is answered, as
    // $ORVANE_ARTIFACTS/<prefix>_<n>.png.
    void ShootAs(const QString& prefix) { m_shotPrefix = prefix; }
    // How many prompts were answered so far.
    int Answered() const { return m_answered; }
    // The text above the box of each prompt answered, in order.
    const QStringList& Hints() const { return m_hints; }
    // The texts of those prompts that did not fit the label they stand in
    // (lines cut at its top or bottom).
    const QStringList& Cut() const { return m_cut; }

private:
    void Poll();

    QStringList m_answers;
    QString m_title;
    QStringList m_hints;
    QStringList m_cut;
    QString m_shotPrefix;
    int m_answered = 0;
    std::unique_ptr<QTimer> m_timer;
};

}  // namespace progtest
