/*
 * Runs a list of local conversions through the shared download manager and filters what the queue
 * reports back. Start claims the owner's download state, hands over the lists and posts the work
 * to ML_PLAY; the owner then feeds reports into the On... methods, which pass them to the weakly
 * held sink. m_final marks rows that have had their last code, and m_stopped silences reports
 * after a stop. The slot is released in OnQueueEnd, so a stopped job still counts as running until
 * the queue ends.
 */
#include "Transcode/transcodejob.h"

#include <QDebug>
#include <QString>

#include "ToolBox/Download/downloadjobtypes.h"
#include "ToolBox/Download/downloadmanager.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/servicehooks.h"
#include "services/translate.h"

using namespace TessaroBase;

CTranscodeJob::CTranscodeJob(ITranscodeJobOwner* owner, std::shared_ptr<CDownloadManager> manager)
    : m_owner(owner), m_manager(std::move(manager))
{
}

bool CTranscodeJob::IsRunning() const { return m_owner && m_owner->GetDownloadState() == kState; }

void CTranscodeJob::Report(int row, int code)
{
    // The window behind the sink may be gone while the queue still works; the report is then
    // dropped.
    if (std::shared_ptr<ITranscodeProgress> sink = m_sink.lock())
        sink->OnTranscodePercent(row, code);
}

bool CTranscodeJob::Start(std::vector<std::wstring> sources, std::vector<std::wstring> targets, int formatCode)
{
    const int rows = static_cast<int>(sources.size());
    // Without rows there is nothing to report or to queue, so the slot is not touched.
    if (rows == 0)
        return false;
    if (!m_owner || !m_manager || m_owner->GetDownloadState() != 0 || m_manager->IsBusy()) {
        // One job at a time: every row ends at once, so the window is idle
        // again before the message shows.
        for (int i = 0; i < rows; ++i)
            Report(i, CDownloadManager::kRefused);
        ShowMsgBox(Translate(L"The video is in operation, please wait"), Translate(L"Prompt"), 0);
        return false;
    }
    const int jobType = jobtypes::TranscodeJobType(formatCode);
    // This is tested before anything is stored or claimed, so a refusal leaves the slot idle.
    // Equal lengths also let later code use one index for both lists.
    if (jobType < 0 || targets.size() != sources.size()) {
        qInfo().noquote() << QStringLiteral("Transcode refused: format code %1, %2 sources, %3 targets")
                                 .arg(formatCode)
                                 .arg(rows)
                                 .arg(targets.size());
        for (int i = 0; i < rows; ++i)
            Report(i, CDownloadManager::kFailed);
        return false;
    }
    // Copies stay here for the log lines, since targets is moved to the manager below.
    m_sources = sources;
    m_targets = targets;
    m_final.assign(static_cast<size_t>(rows), false);
    m_stopped = false;
    m_owner->SetDownloadState(kState);
    qInfo().noquote() << QStringLiteral("Transcode: %1 file(s), job type %2").arg(rows).arg(jobType);

    std::vector<std::vector<std::wstring>> lists;
    lists.reserve(sources.size());
    for (const std::wstring& s : sources)
        lists.push_back({s});
    // The task needs the first entry as its own arguments, and both copies must be taken before
    // lists and targets are moved away.
    const std::wstring target0 = targets[0];
    const std::vector<std::wstring> sources0 = lists[0];
    m_manager->SetDownloadList(std::move(lists), std::move(targets), kState,
                               std::vector<CDownloadManager::CutRange>(sources.size(), CDownloadManager::CutRange(0, 0)));
    // The task holds the manager weakly, so a queued start does not keep it alive.
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(std::weak_ptr<CDownloadManager>(m_manager), &CDownloadManager::Task_DownloadRecord,
                              target0, sources0, 0u, 0u, jobType, 0, CDownloadManager::CutRecords()),
                 "&CDownloadManager::Task_DownloadRecord", "CTranscodeJob::Start");
    return true;
}

void CTranscodeJob::Stop()
{
    if (!IsRunning() || m_stopped)
        return;  // a record download or a cut runs on
    // The slot stays taken here; OnQueueEnd frees it once the queue has really ended. A second
    // Stop before that returns above.
    m_stopped = true;
    qInfo().noquote() << QStringLiteral("Transcode stopped by the user");
    m_manager->StopDownload();
}

bool CTranscodeJob::OnDownloadPercent(int index, int code)
{
    if (!IsRunning())
        return false;
    // A dropped report still returns true, because it belongs to this job and the owner must not
    // treat it as a download's. The index test protects m_final, and a row that had its final code
    // stays as it is: after 40, 100, 100 the second 100 is ignored.
    if (m_stopped || index < 0 || index >= static_cast<int>(m_final.size()) || m_final[static_cast<size_t>(index)])
        return true;
    // A negative code is a failure and 100 or more is completion; both close the row.
    const bool final = code < 0 || code >= 100;
    if (final) {
        m_final[static_cast<size_t>(index)] = true;
        const size_t i = static_cast<size_t>(index);
        qInfo().noquote() << QStringLiteral("Transcode %1 -> %2: %3")
                                 .arg(QString::fromStdWString(m_sources[i]), QString::fromStdWString(m_targets[i]))
                                 .arg(code);
    }
    Report(index, code);
    return true;
}

bool CTranscodeJob::OnDownloadNote(int index, const std::wstring& note)
{
    if (!IsRunning())
        return false;
    if (m_stopped || index < 0 || index >= static_cast<int>(m_final.size()) || m_final[static_cast<size_t>(index)])
        return true;
    const size_t i = static_cast<size_t>(index);
    qInfo().noquote() << QStringLiteral("Transcode %1 -> %2: %3")
                             .arg(QString::fromStdWString(m_sources[i]), QString::fromStdWString(m_targets[i]),
                                  QString::fromStdWString(note));
    if (std::shared_ptr<ITranscodeProgress> sink = m_sink.lock())
        sink->OnTranscodeNote(index, note);
    return true;
}

bool CTranscodeJob::OnQueueEnd()
{
    if (!IsRunning())
        return false;
    // The slot is freed before the remaining rows are reported, so a sink that looks at the state
    // already finds it idle.
    m_owner->SetDownloadState(0);
    if (!m_stopped) {
        for (size_t i = 0; i < m_final.size(); ++i) {
            if (!m_final[i]) {
                m_final[i] = true;
                Report(static_cast<int>(i), CDownloadManager::kFailed);
            }
        }
    }
    m_stopped = false;
    return true;
}
