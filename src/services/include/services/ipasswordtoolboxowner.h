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
};
