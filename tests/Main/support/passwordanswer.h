// Answers the program's prompts as a user would, while the answerer lives: a
// timer watches for a shown window whose title line reads title, reads its
// text, saves a picture of it when asked and presses a button.
//
// PasswordAnswerer: prompts with a password box; types the next answer of
// its list into the box and presses OK; an empty answer presses Cancel.
// Prompts past the list are cancelled.
//
// PromptAnswerer: message boxes (no password box); presses OK for the next
// answer of its list that is true, Cancel for one that is false. Boxes past
// the list are cancelled; a box with OK alone is closed with OK.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTimer;
class QWidget;

namespace progtest {

class PromptWatcher {
public:
    PromptWatcher(const PromptWatcher&) = delete;
    PromptWatcher& operator=(const PromptWatcher&) = delete;
    virtual ~PromptWatcher();

    // Saves a picture of each prompt, before it is answered, as
    // $ORVANE_ARTIFACTS/<prefix>_<n>.png.
    void ShootAs(const QString& prefix) { m_shotPrefix = prefix; }
    // How many prompts were answered so far.
    int Answered() const { return m_answered; }
    // The text below the title of each prompt answered, in order.
    const QStringList& Hints() const { return m_hints; }
    // The texts of those prompts that did not fit the label they stand in
    // (lines cut at its top or bottom).
    const QStringList& Cut() const { return m_cut; }
    // The lines of those prompts' texts that their label breaks in two or
    // more (too wide for it).
    const QStringList& Broken() const { return m_broken; }

protected:
    explicit PromptWatcher(QString title);
    // The prompt window's own part: whether top is one to answer now, and
    // its answer. Called for each shown window titled as asked.
    virtual bool Wants(QWidget* top) const = 0;
    virtual void Answer(QWidget* top, int index) = 0;
    // Presses the visible button of top that reads text; false when none does.
    static bool Press(QWidget* top, const QString& text);

private:
    void Poll();

    QString m_title;
    QStringList m_hints;
    QStringList m_cut;
    QStringList m_broken;
    QString m_shotPrefix;
    int m_answered = 0;
    std::unique_ptr<QTimer> m_timer;
};

class PasswordAnswerer : public PromptWatcher {
public:
    explicit PasswordAnswerer(QStringList answers, QString title = QStringLiteral("Password"));

private:
    bool Wants(QWidget* top) const override;
    void Answer(QWidget* top, int index) override;

    QStringList m_answers;
};

class PromptAnswerer : public PromptWatcher {
public:
    explicit PromptAnswerer(QList<bool> answers, QString title = QStringLiteral("Prompt"));

private:
    bool Wants(QWidget* top) const override;
    void Answer(QWidget* top, int index) override;

    QList<bool> m_answers;
};

}  // namespace progtest
