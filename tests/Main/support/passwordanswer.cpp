#include "passwordanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "ui/sfstatic.h"

namespace progtest {

PasswordAnswerer::PasswordAnswerer(QStringList answers, QString title)
    : m_answers(std::move(answers)), m_title(std::move(title)), m_timer(std::make_unique<QTimer>())
{
    m_timer->setInterval(20);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this]() { Poll(); });
    m_timer->start();
}

PasswordAnswerer::~PasswordAnswerer() = default;

void PasswordAnswerer::Poll()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        bool titled = false;
        for (QLabel* l : top->findChildren<QLabel*>()) titled = titled || (l->isVisible() && l->text() == m_title);
        if (!titled) continue;
        QLineEdit* box = nullptr;
        for (QLineEdit* e : top->findChildren<QLineEdit*>()) {
            if (e->isVisible() && e->echoMode() == QLineEdit::Password) box = e;
        }
        if (!box) continue;
        const QString answer = m_answered < m_answers.size() ? m_answers[m_answered] : QString();
        QString hint;
        for (QLabel* l : top->findChildren<QLabel*>()) {
            if (l->isVisible() && !l->text().isEmpty() && l->text() != m_title) hint += (hint.isEmpty() ? QString() : QStringLiteral("\n")) + l->text();
        }
        m_hints << hint;
        top->grab();  // painted once: the labels draw in their own font from then on
        for (QLabel* l : top->findChildren<QLabel*>()) {
            auto* label = dynamic_cast<CSFStatic*>(l);
            if (!label || !l->isVisible() || l->text().isEmpty()) continue;
            const int flags = static_cast<int>(label->GetTextAlignFlag());
            if (!l->rect().contains(QFontMetrics(l->font()).boundingRect(l->rect(), flags, l->text()))) m_cut << l->text();
        }
        if (!m_shotPrefix.isEmpty()) {
            const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
            QDir().mkpath(artifacts);
            top->grab().save(QStringLiteral("%1/%2_%3.png").arg(artifacts, m_shotPrefix).arg(m_answered));
        }
        ++m_answered;
        box->setText(answer);
        const QString press = answer.isEmpty() ? QStringLiteral("Cancel") : QStringLiteral("OK");
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && b->text() == press) {
                b->click();
                return;
            }
        }
        return;
    }
}

}  // namespace progtest
