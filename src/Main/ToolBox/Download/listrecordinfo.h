// tagListRecordInfo: one recorder-disk record. The disk manager, its dialogs
// and the file list share the record type of the recording files core.
#pragma once

#include "files/recordinfo.h"
