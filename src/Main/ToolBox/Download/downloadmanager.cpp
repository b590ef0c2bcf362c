/*
 * Does the recorder-disk work for a weakly held reply target: counts and formats disks, collects a
 * disk's records, reads a plate out of the newest plate record and runs a queue of downloads or
 * cuts. Slow steps are posted to ML_PLAY, and their _Ret halves bring the result back to ML_MAIN.
 * The queue is a set of parallel lists walked by m_index: a final percent report leads to
 * Task_StopDownload, whose _Ret half either posts the next file or ends the queue. m_busy covers
 * the whole queue and turns away searches, new downloads and formats until EndQueue or a dropped
 * job clears it.
 */
#include "ToolBox/Download/downloadmanager.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <set>

#include "ToolBox/Download/disksearchpager.h"
#include "ToolBox/Download/downloadjobtypes.h"
#include "ToolBox/Download/downloadnames.h"
#include "ToolBox/Download/screenshotlibrary.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "marlok/recdisk.h"
#include "services/configmanager.h"
#include "services/folderhelpers.h"
#include "services/recordertime.h"
#include "services/servicehooks.h"
#include "services/translate.h"

using namespace TessaroBase;
using SF_SOFT_BASE::CSFDateTime;

namespace {

// Bytes a source needs: a local file's size, a disk record's length (KiB, the
// eighth part of its program path).
uint64_t SourceBytes(const std::wstring& source)
{
    const QString path = QString::fromStdWString(source);
    QFileInfo local(path);
    // A path that exists locally wins; only other paths are read as program paths.
    if (local.exists())
        return static_cast<uint64_t>(local.size());
    const QStringList parts = path.split(QLatin1Char('/'));
    // Pieces count from zero and a leading slash makes an empty piece 0, so "/a/b/c/d/e/f/g/2048"
    // has "2048" at index 8, which gives 2048 * 1024 = 2097152 bytes.
    if (parts.size() > 8) {
        bool ok = false;
        const qulonglong kib = parts[8].toULongLong(&ok);
        if (ok)
            return static_cast<uint64_t>(kib) * 1024u;
    }
    // 0 stands for an unknown size: it adds nothing to the sum in DiagnoseTarget, where the 1 MiB
    // minimum for free space still applies.
    return 0;
}

}  // namespace

std::shared_ptr<CDownloadManager> CDownloadManager::Create(std::weak_ptr<IDownloadManagerReply> owner)
{
    // The object must be held by a shared_ptr: the tasks are bound through weak_from_this(), which
    // is empty otherwise. The owner stays weak because a reply target such as the download dialog
    // holds the manager itself, and two strong pointers would keep both alive.
    return std::shared_ptr<CDownloadManager>(new CDownloadManager(std::move(owner)));
}

CDownloadManager::CDownloadManager(std::weak_ptr<IDownloadManagerReply> owner)
    : m_owner(std::move(owner)), m_module(std::make_unique<MARLOK::CFileSystemModule>(this))
{
    // Keys are the record type codes, with gaps (25 and 27, for example). The strings are keys
    // handed to TranslateString, not display text, so a changed spelling must be matched in the
    // translations.
    m_typeNames = {{0, L"ALL"},
                   {1, L"Normal"},
                   {2, L"Alarm"},
                   {3, L"Motion"},
                   {4, L"Card"},
                   {5, L"Hand"},
                   {16, L"CROSSLINE"},
                   {17, L"OBJECTDETECTION"},
                   {18, L"CROSSREGION"},
                   {19, L"WANDER"},
                   {20, L"LEFT"},
                   {21, L"RIOTER"},
                   {22, L"TAKEN"},
                   {23, L"NUMBERSTAT"},
                   {24, L"FACE"},
                   {26, L"VIDIODIAGNOSIS"},
                   {28, L"MOVE"},
                   {29, L"CROSSFENCE"},
                   {30, L"RETROGRADE"},
                   {31, L"VEHICLEANALYSE"},
                   {34, L"com.ADAS"},
                   {35, L"com.DSM"},
                   {36, L"com.HandsOffSteering"},
                   {37, L"com.FoceDetection"},
                   {38, L"com.FoceRecognition"},
                   {40, L"TypeInvalid"}};
}

CDownloadManager::~CDownloadManager()
{
    // The jobs end (and join) before the module; no listener call follows.
    m_jobs.clear();
    if (m_module)
        m_module->RecordDownloadStop();
    // Reset by hand, because the module was given a raw pointer to this manager: it goes while the
    // other members still exist, whatever order they are declared in.
    m_module.reset();
}

// ---------------------------------------------------------------- tables

std::wstring CDownloadManager::GetRecordTypeName(int code) const
{
    // Returns the untranslated key, so callers translate it themselves, as DownloadRecord does. A
    // code in a gap, such as 25, gives "TypeInvalid".
    auto it = m_typeNames.find(code);
    return it == m_typeNames.end() ? std::wstring(L"TypeInvalid") : it->second;
}

int CDownloadManager::GetRecordTypeByName(const std::wstring& name) const
{
    // Compares translated text, so a name is found only in the language it was shown in. If two
    // codes share a translation, the first one in table order is returned; no match gives 40, the
    // code of "TypeInvalid".
    for (const auto& entry : m_typeNames) {
        if (TranslateString(entry.second.c_str()) == name)
            return entry.first;
    }
    return 40;
}

int CDownloadManager::GetDiskType(unsigned disk) { return m_module->GetDiskType(disk); }

// Formats at once on the calling thread and makes none of StartFormat's checks; it does not set
// m_formatting either.
unsigned CDownloadManager::FormatDisk(unsigned disk) { return m_module->FormatDisk(disk); }

std::wstring CDownloadManager::GetDiskFolder(unsigned disk)
{
    // The module's folder is in the file system's encoding, hence decodeName; Task_DownloadRecord
    // does the reverse for targets.
    return QFile::decodeName(QByteArray::fromStdString(m_module->GetDiskFolder(disk))).toStdWString();
}

QString CDownloadManager::GetPlate() const
{
    // DownloadTimePlate writes the plate on ML_PLAY, so the copy is taken under the lock.
    std::lock_guard<std::mutex> lock(m_plateLock);
    return m_plate;
}

// ---------------------------------------------------------------- disk count

void CDownloadManager::Task_GetExternDiskNum(int unused)
{
    (void)unused;
    // A count of 0 travels as ok = 0, so the reply half treats "no disk" as a failure and does not
    // call SetExternDiskNum.
    const int count = static_cast<int>(m_module->InitDisk());
    SF_POST_TASK(ML_MAIN,
                 MakeWeakTask(weak_from_this(), &CDownloadManager::Task_GetExternDiskNum_Ret, count,
                              count > 0 ? 1 : 0),
                 "&CDownloadManager::Task_GetExternDiskNum_Ret", "CDownloadManager::Task_GetExternDiskNum");
}

void CDownloadManager::Task_GetExternDiskNum_Ret(int count, int ok)
{
    // The local shared_ptr keeps the reply target alive to the end of the call, message box
    // included.
    std::shared_ptr<IDownloadManagerReply> owner = Owner();
    if (!owner)
        return;
    if (ok == 1) {
        owner->SetExternDiskNum(count);
        return;
    }
    owner->EnableSearchButton(0);
    ShowMsgBox(Translate(L"Get Extern Disk Info Failed..."), nullptr, 0);
    owner->DelFileList();
}

int CDownloadManager::GetExternDiskNum()
{
    // Counts on the calling thread and returns the number directly, besides posting it to the
    // owner. Unlike Task_GetExternDiskNum, a count of 0 is posted as an ordinary result.
    const int count = static_cast<int>(m_module->InitDisk());
    std::shared_ptr<IDownloadManagerReply> owner = Owner();
    if (owner) {
        SF_POST_TASK(ML_MAIN, MakeWeakTask(m_owner, &IDownloadManagerReply::SetExternDiskNumEx, count),
                     "&IDownloadManagerReply::SetExternDiskNumEx", "CDownloadManager::GetExternDiskNum");
    }
    return count;
}

// ---------------------------------------------------------------- search

int CDownloadManager::Task_SearchDiskRecord(int disk)
{
    // While a job runs the search is refused with -1, and no reply is posted to the owner.
    if (m_busy.load())
        return -1;
    // Shared vectors let the lists cross from ML_PLAY to ML_MAIN without copying the records into
    // the task.
    auto video = std::make_shared<std::vector<_FILE_INFO>>();
    auto pictures = std::make_shared<std::vector<_FILE_INFO>>();
    SearchDisk(disk, video.get(), pictures.get());
    SF_POST_TASK(ML_MAIN, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_SearchDiskRecord_Ret, video, pictures),
                 "&CDownloadManager::Task_SearchDiskRecord_Ret", "CDownloadManager::Task_SearchDiskRecord");
    return 0;
}

void CDownloadManager::SearchDisk(int disk, std::vector<_FILE_INFO>* video, std::vector<_FILE_INFO>* pictures)
{
    video->clear();
    pictures->clear();
    _TIME start = 0, end = 0;
    PackRecorderTime(start, SF_SOFT_BASE::CSFDateTime(2000, 1, 1, 0, 0, 0));
    PackRecorderTime(end, SF_SOFT_BASE::CSFDateTime(2038, 1, 1, 0, 0, 0));
    const int disks = static_cast<int>(m_module->InitDisk());
    // Both lists are already cleared, so having no disk looks the same to the caller as a disk
    // without records.
    if (disks <= 0)
        return;
    // Stays -1 when no single disk is chosen or DiskAt finds none.
    int physical = -1;
    if (disk >= 0) {
        if (MARLOK::recdisk::DiskPtr d = MARLOK::recdisk::DiskAt(static_cast<unsigned>(disk)))
            physical = d->physical;
    }
    CDiskSearchPager pager(disks, disk, start, physical);
    std::vector<_FILE_INFO> page(kPageRecords);
    for (;;) {
        // The buffer is reused for each page; clearing it keeps records of the previous page out
        // of a shorter one.
        std::memset(page.data(), 0, page.size() * sizeof(_FILE_INFO));
        // In and out value: the room in the page before the call, the number of records found
        // after it. It therefore has to be set again on every round.
        unsigned count = kPageRecords;
        // Only the start moves from page to page, as the pager works it out from the records
        // added; the end stays fixed. The cast turns a disk of -1 into 255.
        const unsigned result = m_module->FileListSearch(pager.NextStart(), end, &count, page.data(), 0xFFFFFFFFu,
                                                         static_cast<unsigned char>(disk), 0xFFFFFFFFu);
        if (result != 0 || !pager.AddPage(page.data(), count, kPageRecords))
            break;  // a failed page ends the search too
    }
    // Finish comes before the lists are taken. Pages gathered before a failed one are kept, so a
    // search that breaks off still delivers what it found.
    pager.Finish();
    video->swap(pager.Video());
    pictures->swap(pager.Pictures());
}

void CDownloadManager::Task_SearchDiskRecord_Ret(std::shared_ptr<std::vector<_FILE_INFO>> video,
                                                 std::shared_ptr<std::vector<_FILE_INFO>> pictures)
{
    std::shared_ptr<IDownloadManagerReply> owner = Owner();
    if (!owner)
        return;
    // Only the video list decides about this notice; a disk that holds nothing but pictures shows
    // it too and still delivers the pictures below.
    if (video->empty())
        NotifyMsg(Translate(L"The extern disk has no record..."), true);
    std::shared_ptr<CScreenshotLibrary> library = owner->GetScreenshotLibrary();
    owner->SetExternDiskVideoList(*video);
    // Runs on ML_PLAY, unlike the video list, which the owner gets directly here on ML_MAIN. The
    // task carries its own copy of the pictures.
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(m_owner, &IDownloadManagerReply::SetExternDiskScreenshotList,
                              std::vector<_FILE_INFO>(*pictures)),
                 "&IDownloadManagerReply::SetExternDiskScreenshotList", "CDownloadManager::Task_SearchDiskRecord_Ret");
    // GetTimePlateList is called here on ML_MAIN, after the owner has received the new videos;
    // only its result goes to ML_PLAY.
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(weak_from_this(), &CDownloadManager::DownloadTimePlate, owner->GetTimePlateList(),
                              library),
                 "&CDownloadManager::DownloadTimePlate", "CDownloadManager::Task_SearchDiskRecord_Ret");
}

// ---------------------------------------------------------------- plate

void CDownloadManager::DownloadTimePlate(std::vector<tagListRecordInfo> records,
                                         std::shared_ptr<CScreenshotLibrary> library)
{
    {
        // Cleared first, so an early return leaves no plate of an earlier search behind. The block
        // releases the lock before the slow reading, so GetPlate does not wait for it.
        std::lock_guard<std::mutex> lock(m_plateLock);
        m_plateLead.clear();
        m_plate.clear();
    }
    if (records.empty() || !library)
        return;
    size_t newest = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        // The strict comparison keeps the earlier entry when two records start at the same time.
        if (downloadnames::GetRecordStartTime(records[i]) > downloadnames::GetRecordStartTime(records[newest]))
            newest = i;
    }
    // The plate reader's own reader, released when this read is done.
    CScreenshotLibrary::Reader reader = library->CreateReader();
    if (!reader)
        return;
    const QByteArray path = QString::fromStdWString(records[newest].strPath).toUtf8();
    QString lead;
    QString plate;
    if (reader->Open(path.constData(), 1, 0)) {
        static const QRegularExpression leadPattern(QStringLiteral("[\\x{04BB}-\\x{FFFD}A-Za-z0-9?]+"));
        static const QRegularExpression platePattern(QStringLiteral("[a-zA-Z0-9-]+"));
        std::vector<char> buffer(16384, 0);
        // Reads on to the end of the record and overwrites earlier matches, so the last plate
        // found is the one kept.
        while (reader->Read(buffer.data(), static_cast<int>(buffer.size())) > 0) {
            // Only the text before the first zero byte is parsed, and at most 1024 bytes of each
            // block.
            const QString text = QString::fromUtf8(buffer.data(), static_cast<int>(qstrnlen(buffer.data(), 1024)));
            const QStringList parts = text.split(QStringLiteral(",Plate:"), Qt::KeepEmptyParts);
            // A block without the marker splits into one part and is skipped. "AB 12,Plate:XY-12;"
            // gives the lead "AB", the first run the pattern accepts, and the plate "XY-12".
            if (parts.size() >= 2) {
                const QRegularExpressionMatch l = leadPattern.match(parts[0]);
                if (l.hasMatch())
                    lead = l.captured(0);
                const QRegularExpressionMatch p = platePattern.match(parts[1]);
                if (p.hasMatch())
                    plate = p.captured(0);
            }
        }
    }
    reader->Close();
    // Both results are published under one lock, so they always belong to the same read.
    std::lock_guard<std::mutex> lock(m_plateLock);
    m_plateLead = lead;
    m_plate = plate;
}

// ---------------------------------------------------------------- queue

void CDownloadManager::DownloadRecord(const std::wstring& folder, std::vector<tagListRecordInfo>& records,
                                      std::vector<std::vector<std::wstring>>& sources, int format)
{
    // records[i] names the target and sources[i] is what goes into it, so both lists must be
    // equally long. A refused call changes nothing and gives no message.
    if (sources.empty() || records.size() != sources.size() || m_busy.load())
        return;
    const int jobType = jobtypes::DownloadJobType(format);
    const std::wstring ext = jobtypes::DownloadExtension(format);
    std::vector<std::wstring> targets;
    // Carries the names given out so far through the loop: targets of earlier records in this
    // batch are not on disk yet, so looking at the file system alone would not show them.
    std::set<std::wstring> taken;
    for (const tagListRecordInfo& record : records) {
        const std::wstring typeName = TranslateString(GetRecordTypeName(record.nRecordType).c_str());
        const std::wstring name =
            downloadnames::RecordFileName(g_config.Language, record.nChannel, typeName, record.stStart, record.stEnd) + ext;
        QString recordFolder = QString::fromStdWString(folder);
        const QDateTime start = downloadnames::GetRecordStartTime(record);
        // Each record goes into a folder for its start day, such as "folder/2024-05-17"; without a
        // valid start time it goes straight into the given folder.
        const QString date = start.isValid() ? start.toString(QStringLiteral("yyyy-MM-dd")) : QString();
        if (!date.isEmpty() && date.size() < 32)
            recordFolder = QStringLiteral("%1/%2").arg(recordFolder, date);
        if (!QFileInfo::exists(recordFolder))
            QDir().mkdir(recordFolder);
        // Measured without the file name. One folder that is too long gives up the whole batch;
        // the queue members are set only after the loop, so they are untouched here, though day
        // folders already made remain.
        if (recordFolder.size() >= 250)
            return;  // nothing started, nothing left busy
        recordFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!recordFolder.endsWith(QLatin1Char('/')))
            recordFolder += QLatin1Char('/');
        std::wstring target = downloadnames::UniqueTarget(recordFolder.toStdWString() + name, &taken);
        if (target.empty())
            target = recordFolder.toStdWString() + name;  // the layer refuses an existing target
        targets.push_back(target);
    }
    // Set before the task is posted, so a second call is refused at once. m_mode is not touched
    // and keeps the value last given by SetDownloadMode or SetDownloadList.
    m_busy = 1;
    m_sources = sources;
    m_targets = std::move(targets);
    // One (0, 0) per file keeps the list as long as m_sources, which PostNext checks in mode 3
    // before it uses a range.
    m_ranges.assign(m_sources.size(), CutRange(0, 0));
    m_records.clear();
    m_index = 0;
    m_stopRequested = 0;
    m_lastResult = 0;
    m_jobType = jobType;
    // Posts the first file only; Task_StopDownload_Ret brings up the others one by one.
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(weak_from_this(), &CDownloadManager::Task_DownloadRecord, m_targets[0], m_sources[0], 0u,
                              0u, jobType, 0, CutRecords()),
                 "&CDownloadManager::Task_DownloadRecord", "CDownloadManager::DownloadRecord");
}

void CDownloadManager::SetDownloadList(std::vector<std::vector<std::wstring>> sources,
                                       std::vector<std::wstring> targets, int mode, std::vector<CutRange> ranges,
                                       std::vector<CutRecords> records)
{
    // Fills the queue but posts no job: the first Task_DownloadRecord has to be posted separately.
    // Entry i of each list belongs to the same cut.
    m_sources = std::move(sources);
    m_targets = std::move(targets);
    m_ranges = std::move(ranges);
    m_records = std::move(records);
    m_mode = mode;
    m_index = 0;
    m_stopRequested = 0;
    m_lastResult = 0;
    m_busy = 1;  // a cut is a job like a download: no search meanwhile
}

// Mode 3 is the one the queue treats specially: sources are checked by file type, passwords are
// asked for, and PostNext passes on time ranges and cut records.
void CDownloadManager::SetDownloadMode(int mode) { m_mode = mode; }

void CDownloadManager::Task_DownloadRecord(std::wstring target, std::vector<std::wstring> sources, unsigned cutStart,
                                           unsigned cutEnd, int jobType, int index, CutRecords records)
{
    const QByteArray local = QFile::encodeName(QString::fromStdWString(target));
    // Runs parallel to sources; an empty entry means no password was looked up.
    std::vector<std::wstring> passwords(sources.size());
    if (m_mode.load() == 3) {
        std::shared_ptr<IDownloadManagerReply> owner = Owner();
        for (size_t i = 0; i < sources.size(); ++i) {
            // One unsuitable source refuses the whole file. The refusal takes the same way as the
            // layer's own percent reports, so the owner hears of it through SetDownloadPercent.
            if (GetVideoFileType(sources[i]) != 1) {
                OnDownloadPercent(index, kRefused);
                return;
            }
            // Job type 0 (DAV) asks for no password. The owner is called here on ML_PLAY, not on
            // ML_MAIN.
            if (jobType != 0 && owner)
                passwords[i] = owner->GetFilePassword(sources[i]);
        }
    }
    // Remembered because PostNext gives the next file the same job type.
    m_jobType = jobType;
    auto job = std::make_shared<MARLOK::CRecordDownload>(this);
    // The map keeps the job alive after this method returns; finished jobs stay in it until
    // Task_AbortJobs or the destructor clears it.
    m_jobs[index] = job;
    job->CutTimeRecordDownload(index, sources, passwords, cutStart, cutEnd, jobType, local.constData(),
                               std::move(records));
}

void CDownloadManager::OnDownloadPercent(int job, int percent)
{
    // Values above 100 count as done, so 101 becomes 100. Negative values are result codes and
    // pass unchanged.
    if (percent > 100)
        percent = 100;
    SF_POST_TASK(ML_MAIN, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_DownloadPercent_Ret, job, percent),
                 "&CDownloadManager::Task_DownloadPercent_Ret", "CDownloadManager::OnDownloadPercent");
}

void CDownloadManager::OnConvertNote(int job, const std::string& note)
{
    SF_POST_TASK(ML_MAIN,
                 MakeWeakTask(weak_from_this(), &CDownloadManager::Task_ConvertNote_Ret, job,
                              QString::fromStdString(note).toStdWString()),
                 "&CDownloadManager::Task_ConvertNote_Ret", "CDownloadManager::OnConvertNote");
}

void CDownloadManager::Task_ConvertNote_Ret(int job, std::wstring note)
{
    std::shared_ptr<IDownloadManagerReply> owner = Owner();
    // The same staleness test as for percent reports: a note of an earlier file must not appear on
    // the current one.
    if (owner && owner->IsDownloading() && job == m_index && !m_sources.empty())
        owner->SetDownloadNote(m_index, note);
}

void CDownloadManager::FileRefDone()
{
    // Only posts, so that DoDownload runs on ML_PLAY whichever thread reports.
    SF_POST_TASK(ML_PLAY, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_DoDownload),
                 "&CDownloadManager::Task_DoDownload", "CDownloadManager::FileRefDone");
}

void CDownloadManager::Task_DoDownload() { m_module->DoDownload(); }

int CDownloadManager::DiagnoseTarget(size_t index) const
{
    // Looks for a cause after a failure: 2 when the target folder is gone, 1 when space or the
    // file size limit is too small, 0 when neither explains it.
    if (index >= m_targets.size())
        return 0;
    const QString target = QString::fromStdWString(m_targets[index]);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 2;
    uint64_t needed = 0;
    if (index < m_sources.size()) {
        for (const std::wstring& s : m_sources[index])
            needed += SourceBytes(s);
    }
    struct statvfs vfs {};
    if (::statvfs(folder.constData(), &vfs) == 0) {
        // f_bavail counts the blocks an ordinary user may still take, in units of f_frsize.
        const uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        // At least 1 MiB must be free: for 300 KiB of sources the test is against 1048576 bytes,
        // for 5 MiB against 5242880.
        if (avail < std::max<uint64_t>(needed, 1024 * 1024))
            return 1;
    }
    struct rlimit limit {};
    // A per-process file size limit below the needed bytes stops the write just as a full disk
    // does, so it shares result 1.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<uint64_t>(limit.rlim_cur) < needed)
        return 1;
    return 0;
}

void CDownloadManager::Task_DownloadPercent_Ret(int job, int percent)
{
    std::shared_ptr<IDownloadManagerReply> owner = Owner();
    if (!owner || !owner->IsDownloading()) {
        // The owner dropped the job: end the layer's job too.
        const bool running = m_busy.load() || !m_sources.empty();
        m_sources.clear();
        m_targets.clear();
        m_ranges.clear();
        m_records.clear();
        m_busy = 0;
        m_lastResult = -2;
        m_stopRequested = 0;
        if (running) {
            SF_POST_TASK(ML_PLAY, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_AbortJobs),
                         "&CDownloadManager::Task_AbortJobs", "CDownloadManager::Task_DownloadPercent_Ret");
        }
        return;
    }
    // The index alone is not enough: EndQueue sets m_index back to 0, so a late report of job 0 is
    // caught by the empty list.
    if (job != m_index || m_sources.empty())
        return;  // a report of a job that is no longer the queue's
    owner->SetDownloadPercent(m_index, percent);
    if (percent == kFailed) {
        const int why = DiagnoseTarget(static_cast<size_t>(m_index));
        if (why != 0) {
            const std::wstring text =
                TranslateString(why == 1 ? L"Download failed: the target disk is full." :
                                           L"Download failed: the target folder is gone.") +
                L" " + m_targets[static_cast<size_t>(m_index)];
            NotifyMsg(text.c_str(), true);
            // Every later file would fail the same way: the queue ends here.
            for (size_t i = static_cast<size_t>(m_index) + 1; i < m_sources.size(); ++i)
                owner->SetDownloadPercent(static_cast<int>(i), kFailed);
            // Only sets the flag; the failed file still goes through Task_StopDownload, and its
            // _Ret half then ends the queue.
            m_stopRequested = 1;
        }
    }
    // 0 to 99 is progress; a negative code or 100 ends the file. The result is stored before the
    // stop is posted, because Task_StopDownload_Ret decides by it.
    if (percent < 0 || percent >= 100) {
        m_lastResult = percent;
        SF_POST_TASK(ML_PLAY, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_StopDownload),
                     "&CDownloadManager::Task_StopDownload", "CDownloadManager::Task_DownloadPercent_Ret");
    }
}

void CDownloadManager::Task_StopDownload()
{
    // Runs after successful files as well: the layer's download is stopped before the next file
    // starts, and the way back to ML_MAIN moves the queue on there.
    const unsigned result = m_module->RecordDownloadStop();
    SF_POST_TASK(ML_MAIN,
                 MakeWeakTask(weak_from_this(), &CDownloadManager::Task_StopDownload_Ret, static_cast<int>(result)),
                 "&CDownloadManager::Task_StopDownload_Ret", "CDownloadManager::Task_StopDownload");
}

void CDownloadManager::Task_AbortJobs()
{
    // Runs on ML_PLAY, where Task_DownloadRecord fills m_jobs.
    m_module->RecordDownloadStop();
    m_jobs.clear();
}

void CDownloadManager::PostNext()
{
    // The caller must make sure that m_index lies within both m_sources and m_targets.
    const size_t i = static_cast<size_t>(m_index);
    unsigned cutStart = 0;
    unsigned cutEnd = 0;
    CutRecords records;
    if (m_mode.load() == 3) {
        if (i < m_records.size())
            records = m_records[i];
        // Ranges count only when there is one for each file; otherwise the cut times are read from
        // the target's file name. Outside mode 3 both times stay 0.
        if (m_ranges.size() == m_sources.size()) {
            cutStart = m_ranges[i].first;
            cutEnd = m_ranges[i].second;
        } else {
            downloadnames::ParseFileNameTime(m_targets[i], &cutStart, &cutEnd);
        }
    }
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(weak_from_this(), &CDownloadManager::Task_DownloadRecord, m_targets[i], m_sources[i],
                              cutStart, cutEnd, m_jobType.load(), m_index, records),
                 "&CDownloadManager::Task_DownloadRecord", "CDownloadManager::Task_StopDownload_Ret");
}

void CDownloadManager::Task_StopDownload_Ret(int result)
{
    (void)result;
    const int size = static_cast<int>(std::min(m_sources.size(), m_targets.size()));
    // With three files, index 0 moves to 1 and then to 2; there 2 + 1 < 3 fails and the queue
    // ends. An ordinary failure of one file does not stop the others; a stop request or
    // kDeviceFailed does.
    if (m_stopRequested == 0 && m_lastResult != kDeviceFailed && m_index + 1 > 0 && m_index + 1 < size) {
        ++m_index;
        PostNext();
        return;
    }
    // Emptied lists give size 0, so a stop with nothing queued also ends in EndQueue and the
    // owner's state is reset.
    if (m_stopRequested == 1 || m_lastResult == kDeviceFailed || m_index + 1 >= size)
        EndQueue();
}

void CDownloadManager::EndQueue()
{
    std::shared_ptr<IDownloadManagerReply> owner = Owner();
    // Has to come before m_lastResult is reset below.
    if (owner && m_lastResult == kDeviceFailed)
        owner->ClearExternDiskList(0);
    m_sources.clear();
    m_targets.clear();
    m_ranges.clear();
    m_records.clear();
    m_index = 0;
    m_busy = 0;
    m_lastResult = -2;
    m_stopRequested = 0;
    m_jobType = 0;
    // Posted before the owner is told, so it is queued ahead of any job the owner starts from
    // ResetDownloadState.
    SF_POST_TASK(ML_PLAY, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_AbortJobs),
                 "&CDownloadManager::Task_AbortJobs", "CDownloadManager::EndQueue");
    // Called last: the manager is idle again by now, so the owner may start a new search or
    // download from within this call.
    if (owner)
        owner->ResetDownloadState();
}

void CDownloadManager::StopDownload()
{
    // Nothing is cleared here. The stop takes the same path as a finished file, and the flag makes
    // Task_StopDownload_Ret end the queue instead of going on.
    m_stopRequested = 1;
    SF_POST_TASK(ML_PLAY, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_StopDownload),
                 "&CDownloadManager::Task_StopDownload", "CDownloadManager::StopDownload");
}

// ---------------------------------------------------------------- format

void CDownloadManager::AddDiskUser(std::weak_ptr<IDiskUser> user) { m_diskUsers.push_back(std::move(user)); }

int CDownloadManager::StartFormat(int disk)
{
    // The checks run before anything is changed, so a refusal leaves windows and flags as they
    // were. Only a disk of type 0 may be formatted.
    if (disk < 0)
        return kFormatNoSelection;
    if (GetDiskType(static_cast<unsigned>(disk)) != 0)
        return kFormatWrongType;
    if (m_busy.load() || m_formatting.load())
        return kFormatBusy;
    for (const std::weak_ptr<IDiskUser>& weak : m_diskUsers) {
        // Users that no longer exist lock to null and do not hold up the format.
        std::shared_ptr<IDiskUser> user = weak.lock();
        if (user && user->IsUsingRecorderDisk())
            return kFormatDiskInUse;
    }
    std::shared_ptr<IDownloadManagerReply> owner = Owner();
    // The owner closes its disk windows before the format is posted, so they are told first.
    if (owner)
        owner->CloseDiskWindows();
    // Set here rather than in the task, so a second call is already refused while the first still
    // waits on ML_PLAY.
    m_formatting = 1;
    SF_POST_TASK(ML_PLAY, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_FormatDisk, disk),
                 "&CDownloadManager::Task_FormatDisk", "CDownloadManager::StartFormat");
    return kFormatStarted;
}

void CDownloadManager::Task_FormatDisk(int disk)
{
    const unsigned result = m_module->FormatDisk(static_cast<unsigned>(disk));
    SF_POST_TASK(ML_MAIN, MakeWeakTask(weak_from_this(), &CDownloadManager::Task_FormatDisk_Ret, disk, result),
                 "&CDownloadManager::Task_FormatDisk_Ret", "CDownloadManager::Task_FormatDisk");
}

void CDownloadManager::Task_FormatDisk_Ret(int disk, unsigned result)
{
    // Cleared before the owner is told, so OnFormatDone may start another format, and cleared even
    // when the owner is gone.
    m_formatting = 0;
    if (std::shared_ptr<IDownloadManagerReply> owner = Owner())
        owner->OnFormatDone(disk, result);
}
