// CWaterMarkUILogic: the GUI half of the watermark check. It keeps the queue
// of files to check and hands them to the check logic (CWatermarkLogic, on
// ML_WATERMARK) strictly one at a time, relays percent, results, watermark
// texts and error records to its window (IWaterMarkView), restarts a file
// whose encryption type the layer has just reported, resumes a file after
// its password was typed, and stops the check.
//
// Every file has an outcome that reaches the window and advances the run: it
// could not be opened, it failed (negative percent), or it was read to 100 %;
// files of the callback variant too. A stop that has been asked for holds the
// run at once: no further percent, no further block, no next file; its
// confirmation empties the queue and is reported once (StopCheck).
//
// The password dialog's OK and Cancel reach StartTaskEx and
// ClearPendingFiles (the watermark calls of IPasswordToolBoxOwner; the tool
// box forwards them, and SetCheckState to the window).
//
// Threading: ML_MAIN (the GUI thread) only. The check logic talks to it only
// through tasks posted to ML_MAIN; the password list lives here alone.
// Ownership: made by the window; owns the check logic, whose worker it stops
// and joins in Shutdown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Watermark/iwatermarkhost.h"
#include "Watermark/iwatermarkkeyserver.h"
#include "Watermark/iwatermarkview.h"
#include "Watermark/watermarktaskinfo.h"
#include "services/query_file_info.h"

class CWatermarkLogic;

class CWaterMarkUILogic : public std::enable_shared_from_this<CWaterMarkUILogic> {
public:
    using FilePtr = std::shared_ptr<CWatermarkTaskInfo>;
    using QueryPtr = std::shared_ptr<_QUERY_FILE_INFO>;

    static std::shared_ptr<CWaterMarkUILogic> Create(std::weak_ptr<IWaterMarkView> view,
                                                     std::weak_ptr<IWatermarkHost> host,
                                                     std::shared_ptr<IWatermarkKeyServer> keyServer);
    virtual ~CWaterMarkUILogic();
    CWaterMarkUILogic(const CWaterMarkUILogic&) = delete;
    CWaterMarkUILogic& operator=(const CWaterMarkUILogic&) = delete;

    int Init();
    void AddFile(const std::wstring& path, int index);
    void StartFromFirst();
    void StartTask(int index, int passwordGiven);
    // The password dialog's OK for a request of this check.
    void StartTaskEx(QueryPtr query, int withPassword = 1);
    // The password dialog's Cancel: the run ends.
    void ClearPendingFiles();
    int StopWatermark();
    int StopWatermarkKMS();
    int StopSecurityWatermark();
    void AddPasswordFile(const std::wstring& path, int index);
    int GetFileCount() const { return static_cast<int>(m_checkQueue.size()); }
    int GetRunningCount() const;
    // Stops both channels, lets the stops run (at most timeoutMs) and joins
    // the worker. True when the worker has ended.
    bool Shutdown(int timeoutMs);

    // Replies of the check logic (tasks on ML_MAIN).
    void Task_InitWatermark_Ret(FilePtr file, int opened, int channel);
    void Task_InitWatermarkGetCallBack_Ret(FilePtr file, int opened, int channel);
    void Task_Watermark_Ret(FilePtr file, int channel);
    void Task_WatermarkTmp_Ret(FilePtr file, int channel);
    void Task_StopWatermark_Ret(int channel);
    void Task_WaterError(void* stream, long time, long detail, long kind);
    void Task_WaterMarkText(void* stream, std::wstring text, long time);
    void OnWaterMarkGdprEncryptType(void* stream, int type);
    // The file needs a password: lists it and asks the password dialog.
    void Task_AskPassword(QueryPtr query, std::wstring path, int index);

    std::shared_ptr<CWatermarkLogic> GetLogic() const { return m_logic; }
    const std::vector<FilePtr>& GetPasswordList() const { return m_passwordList; }

private:
    CWaterMarkUILogic(std::weak_ptr<IWaterMarkView> view, std::weak_ptr<IWatermarkHost> host,
                      std::shared_ptr<IWatermarkKeyServer> keyServer);
    static QueryPtr MakeQuery(const FilePtr& file);
    // The file's outcome on channel 0 moves the run on.
    void Advance(const FilePtr& file, int channel);
    bool Held(int channel) const;
    FilePtr FindByStream(void* stream) const;
    template <class M, class... A>
    void Post(const char* name, const char* caller, M member, A&&... args);

    std::weak_ptr<IWaterMarkView> m_view;
    std::weak_ptr<IWatermarkHost> m_host;
    std::shared_ptr<IWatermarkKeyServer> m_keyServer;
    std::shared_ptr<CWatermarkLogic> m_logic;
    int m_normalStop = 0;
    int m_passwordStop = 0;
    bool m_stopPending = false;          // a stop of channel 0 is on its way
    bool m_passwordStopPending = false;  // the same for channel 1
    int m_currentIndex = 0;
    std::vector<FilePtr> m_checkQueue;
    std::vector<FilePtr> m_passwordList;
    std::vector<const CWatermarkTaskInfo*> m_restarted;  // callback-variant files restarted with their type
};
