/*
 * Finds prompt windows by polling the top-level widgets from a timer, records what they say and
 * how their text fits, and presses a button in them. Poll does the shared work: it matches the
 * title, asks Wants, gathers the hints and layout findings, takes the picture and then calls
 * Answer with the prompt's index. The subclasses differ in Wants, which splits prompts by whether
 * they show a password box, and in how their list becomes a button press.
 */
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

namespace {

// The widgets of the window top itself, not of the windows it holds (a box
// whose parent is the main window is a window of its own).
template <class T>
QList<T*> Own(QWidget* top)
{
    QList<T*> own;
    for (T* w : top->findChildren<T*>()) {
        if (w->window() == top) own << w;
    }
    return own;
}

QLineEdit* PasswordBox(QWidget* top)
{
    QLineEdit* box = nullptr;
    for (QLineEdit* e : Own<QLineEdit>(top)) {
        if (e->isVisible() && e->echoMode() == QLineEdit::Password) box = e;
    }
    return box;
}

}  // namespace

PromptWatcher::PromptWatcher(QString title) : m_title(std::move(title)), m_timer(std::make_unique<QTimer>())
{
    m_timer->setInterval(20);
    // The timer also fires in a nested event loop, so a modal prompt can be answered while its
    // caller is still blocked. Poll calls virtual methods, but first runs from the loop, after the
    // subclass is built.
    QObject::connect(m_timer.get(), &QTimer::timeout, [this]() { Poll(); });
    m_timer->start();
}

PromptWatcher::~PromptWatcher() = default;

bool PromptWatcher::Press(QWidget* top, const QString& text)
{
    for (QAbstractButton* b : Own<QAbstractButton>(top)) {
        if (b->isVisible() && b->text() == text) {
            b->click();
            return true;
        }
    }
    return false;
}

void PromptWatcher::Poll()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        bool titled = false;
        for (QLabel* l : Own<QLabel>(top)) titled = titled || (l->isVisible() && l->text() == m_title);
        // Wants is asked before anything is recorded, so a prompt of the other kind adds nothing
        // to the hints or the count.
        if (!titled || !Wants(top)) continue;
        QString hint;
        for (QLabel* l : Own<QLabel>(top)) {
            if (l->isVisible() && !l->text().isEmpty() && l->text() != m_title) hint += (hint.isEmpty() ? QString() : QStringLiteral("\n")) + l->text();
        }
        m_hints << hint;
        top->grab();  // painted once: the labels draw in their own font from then on
        for (QLabel* l : Own<QLabel>(top)) {
            auto* label = dynamic_cast<CSFStatic*>(l);
            if (!label || !l->isVisible() || l->text().isEmpty()) continue;
            const int flags = static_cast<int>(label->GetTextAlignFlag());
            const QFontMetrics metrics(l->font());
            if (!l->rect().contains(metrics.boundingRect(l->rect(), flags, l->text()))) m_cut << l->text();
            // Splitting at the newlines keeps intended breaks out. With a line spacing of 15, a
            // line wrapped in two is about 30 high, more than 16, and is reported.
            for (const QString& line : l->text().split(QLatin1Char('\n'))) {
                if (metrics.boundingRect(l->rect(), flags, line).height() > metrics.lineSpacing() + 1) m_broken << line;
            }
        }
        if (!m_shotPrefix.isEmpty()) {
            const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
            QDir().mkpath(artifacts);
            top->grab().save(QStringLiteral("%1/%2_%3.png").arg(artifacts, m_shotPrefix).arg(m_answered));
        }
        // The picture used the number before this increment, so the first prompt is picture 0 and
        // gets answer 0. Poll then returns, because the click may close or delete windows in the
        // list being walked.
        Answer(top, m_answered++);
        return;
    }
}

PasswordAnswerer::PasswordAnswerer(QStringList answers, QString title)
    : PromptWatcher(std::move(title)), m_answers(std::move(answers))
{
}

bool PasswordAnswerer::Wants(QWidget* top) const { return PasswordBox(top) != nullptr; }

void PasswordAnswerer::Answer(QWidget* top, int index)
{
    const QString answer = index < m_answers.size() ? m_answers[index] : QString();
    // The box is not null here: Wants found it earlier in the same Poll.
    PasswordBox(top)->setText(answer);
    Press(top, answer.isEmpty() ? QStringLiteral("Cancel") : QStringLiteral("OK"));
}

PromptAnswerer::PromptAnswerer(QList<bool> answers, QString title)
    : PromptWatcher(std::move(title)), m_answers(std::move(answers))
{
}

bool PromptAnswerer::Wants(QWidget* top) const { return PasswordBox(top) == nullptr; }

void PromptAnswerer::Answer(QWidget* top, int index)
{
    // A box with OK alone is closed with it.
    const bool ok = index < m_answers.size() && m_answers[index];
    // With the list {true}, prompt 0 presses OK and prompt 1 tries Cancel first.
    if (ok || !Press(top, QStringLiteral("Cancel")))
        Press(top, QStringLiteral("OK"));
}

}  // namespace progtest
