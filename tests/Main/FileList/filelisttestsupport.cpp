/*
 * Backs the file-list tests with a Qt application, a recording host and a scratch folder whose
 * files go through a real model into the panel. A test creates files, scans and lists them, drives
 * the panel, then reads what the host and the message hooks recorded. Removals the panel posts
 * only queue up in the host, and the model keeps those files until the test runs the queue. The
 * model hangs off the host, so the panel and the fixture's look-ups see the same files.
 */
#include "filelisttestsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "services/servicehooks.h"
#include "services/uisizescale.h"

namespace {

class WidgetAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this call.
        static int argc = 1;
        static char name[] = "orvane_filelist_test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new WidgetAppEnvironment);

}  // namespace

void FakeFileListHost::PostGetFilePath(int type, unsigned dateOrKey, const std::wstring& group,
                                       const FileSelectionPtr& selection, int window, int speed)
{
    PlayPost p;
    p.type = type;
    p.dateOrKey = dateOrKey;
    p.group = group;
    // A null selection is recorded as an empty map, and the copy keeps later changes by the panel
    // out of the record.
    if (selection) p.selection = *selection;
    p.window = window;
    p.speed = speed;
    plays.push_back(p);
}

void FakeFileListHost::CloseDeletedFiles(const GroupFileListPtr& files)
{
    if (!files || !model) return;
    CFileInfo info;
    for (const _GROUP_FILE_INFO& e : *files) {
        // An entry without channels names an ungrouped file, and its nDate then holds the file's
        // key instead of a day.
        if (e.mapChannels.empty()) {
            if (model->FindNormalFile(e.nDate, &info)) closedPaths.push_back(info.GetFilePath());
            continue;
        }
        for (const auto& ch : e.mapChannels) {
            for (const auto& seg : ch.second) {
                // Only files the model still finds are recorded, so a call made after their
                // removal adds no path.
                if (model->FindFileBySegment(e.strGroup.c_str(), seg.first.c_str(), e.nDate, ch.first, &info)) {
                    closedPaths.push_back(info.GetFilePath());
                }
            }
        }
    }
}

void FakeFileListHost::RunPendingRemovals()
{
    std::vector<GroupFileListPtr> lists;
    // Swapping first empties the queue, so a removal posted while these run waits for the next
    // call.
    lists.swap(pendingRemovals);
    for (const GroupFileListPtr& files : lists) {
        for (const _GROUP_FILE_INFO& e : *files) {
            if (e.mapChannels.empty()) {
                // The key goes in the last argument with channel -1, while a segment passes its
                // day fourth and its real channel.
                model->RemoveFiles(e.strGroup.c_str(), L"", 0, 0, -1, e.nDate);
                continue;
            }
            for (const auto& ch : e.mapChannels) {
                for (const auto& seg : ch.second) {
                    model->RemoveFiles(e.strGroup.c_str(), seg.first.c_str(), 0, e.nDate, ch.first, 0);
                }
            }
        }
    }
}

MessageHooks::MessageHooks()
{
    SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
        boxes.push_back(text ? text : L"");
        // The text is recorded even when no answer is queued. With answers {6, 7}, three boxes
        // return 6, 7 and then 2.
        if (answers.empty()) return 2;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    SetNotifyHook([this](const wchar_t* text, bool) { notices.push_back(text ? text : L""); });
}

MessageHooks::~MessageHooks()
{
    // The hooks capture this object, so they must be cleared before it dies.
    SetMsgBoxHook(nullptr);
    SetNotifyHook(nullptr);
}

void FileListFixture::SetUp()
{
    g_bExternDiskMode = 0;
    dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir->isValid());
    root = QFile::encodeName(dir->path()).toStdString();
    mainWidget = std::make_unique<QWidget>();
    mainWidget->resize(800, 800);
    host = std::make_shared<FakeFileListHost>(mainWidget.get());
    // The model receives this set by address, so it is static and outlives every model.
    static const std::set<std::wstring> exts{L".dav", L".mp4"};
    host->model = std::make_shared<CFileManager>(host.get(), &exts);
    manager = std::make_shared<FakeDiskManager>();
    panel = CreateFileList(host, manager);
    ASSERT_TRUE(panel);
    panel->MoveView(RECT{0, 0, 300, 700});
    panel->OnSize(0, 300, 700);
    hooks = std::make_unique<MessageHooks>();
}

void FileListFixture::TearDown()
{
    // The panel goes before the host, and the host before the widget it points to without owning.
    hooks.reset();
    panel.reset();
    host.reset();
    mainWidget.reset();
    dir.reset();
    // The scale and the disk mode are global, so they are put back for the next test.
    SetUiSizeScale(1);
    g_bExternDiskMode = 0;
}

std::wstring FileListFixture::Touch(const std::string& name)
{
    const QString path = QString::fromStdString(root + "/" + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // Remembered so that ExpectAllFilesOnDisk can later check that the panel's removals left the
    // disk alone.
    made.push_back(path.toStdWString());
    return path.toStdWString();
}

void FileListFixture::ScanAndList()
{
    int empty = 0;
    const std::wstring pattern = QString::fromStdString(root + "/*.*").toStdWString();
    host->model->AddPath(pattern.c_str(), &empty, 0);
    auto groups = std::make_shared<std::list<_GROUP_FILE_INFO>>();
    auto normals = std::make_shared<std::list<_NORMAL_FILE_INFO>>();
    // One builder collects the paths of both listings, groups first, so a single fill covers them
    // all.
    CPathList::Builder paths;
    host->model->GetGroupFileList(groups.get(), &paths, 0);
    host->model->GetNormalFileList(normals.get(), &paths, 0);
    panel->InsertGroupItems(groups);
    panel->InsertNormalFileItems(normals);
    panel->FillGraphicList(paths.Finish(), 0);
    // Completes the fill here, so a test can count thumbnails as soon as this returns.
    panel->FinishPendingFill();
}

GroupFileListPtr FileListFixture::ListOf(const std::wstring& path)
{
    auto l = std::make_shared<std::list<_GROUP_FILE_INFO>>();
    host->model->BuildGroupInfoForPath(l.get(), path);
    return l;
}

void FileListFixture::MarkPlaying(const std::wstring& path, int on)
{
    panel->SetTreeItemsHilight(ListOf(path), on);
    panel->SetListItemsHilight(ListOf(path), on);
}

bool FileListFixture::ModelHas(const std::wstring& path)
{
    auto l = ListOf(path);
    // A path unknown to the model gives an empty list, which must be ruled out before front() is
    // read.
    if (l->empty()) return false;
    const _GROUP_FILE_INFO& e = l->front();
    CFileInfo info;
    if (e.mapChannels.empty()) return host->model->FindNormalFile(e.nDate, &info);
    for (const auto& ch : e.mapChannels) {
        for (const auto& seg : ch.second) {
            if (host->model->FindFileBySegment(e.strGroup.c_str(), seg.first.c_str(), e.nDate, ch.first, &info)) {
                return true;
            }
        }
    }
    return false;
}

void FileListFixture::ExpectAllFilesOnDisk()
{
    for (const std::wstring& p : made) EXPECT_TRUE(QFileInfo::exists(QString::fromStdWString(p))) << p.size();
}

std::vector<std::wstring> FileListFixture::RootTexts()
{
    std::vector<std::wstring> out;
    CSFTreeCtrl* t = panel->GetTreeCtrl();
    for (HTREEITEM i = t->GetRootItem(); i; i = t->GetNextSiblingItem(i)) {
        wchar_t buf[256] = {};
        t->GetTreeItemText(i, buf, 256);
        out.emplace_back(buf);
    }
    return out;
}

unsigned FileListFixture::TreeItemCount()
{
    CSFTreeCtrl* t = panel->GetTreeCtrl();
    // A std::function lets the lambda call itself by reference. A group with one day, one channel
    // and two segments counts 1 + 1 + 1 + 2 = 5.
    std::function<unsigned(HTREEITEM)> count = [&](HTREEITEM first) {
        unsigned n = 0;
        for (HTREEITEM i = first; i; i = t->GetNextSiblingItem(i)) n += 1 + count(t->GetChildItem(i));
        return n;
    };
    return count(t->GetRootItem());
}
