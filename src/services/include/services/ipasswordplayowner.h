// IPasswordPlayOwner: what the password dialog asks of the play windows.
// Threading: GUI thread only. Implemented by the play-window screen's logic.
#pragma once

#include <memory>
#include <string>

#include "services/query_file_info.h"

using QueryFileInfoPtr = std::shared_ptr<_QUERY_FILE_INFO>;

class IPasswordPlayOwner {
public:
    virtual ~IPasswordPlayOwner() = default;
    virtual void AddRecentPassword(const std::wstring& password) = 0;
    virtual void SetFilePassword(const std::wstring& path, const std::wstring& password) = 0;
    virtual void PlayOneFile(QueryFileInfoPtr request, int a, int b, int c, int value) = 0;
    virtual void OnPasswordCanceled(int windowIndex, int unused) = 0;
    virtual void PlayOneFile_Ret(QueryFileInfoPtr request) = 0;
    // The window's request waits in the dialog for the user's password
    // (waiting), or no longer does (OK opens it again, Cancel ends it).
    virtual void SetWaitingForPassword(int window, bool waiting) = 0;
};
