// IPasswordToolBoxOwner: what the password dialog asks of the tool box
// (segment preview and watermark check).
// Threading: GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "services/ipasswordplayowner.h"

class IPasswordToolBoxOwner {
public:
    virtual ~IPasswordToolBoxOwner() = default;
    virtual bool IsPreviewVisible() const = 0;
    virtual void LoadPreviewFile(QueryFileInfoPtr request, int a, int b, int value) = 0;
    virtual void StopPreview() = 0;
    virtual void SetCheckState(bool checking) = 0;
    virtual void StartTaskEx(QueryFileInfoPtr request, int withPassword) = 0;
    virtual void ClearPendingFiles() = 0;
    // The window of the tool that asks, which a prompt stands over: the
    // preview's when it shows, else the watermark check's (a QWidget*);
    // null when neither shows.
    virtual void* GetAskingToolWindow() const = 0;
};
