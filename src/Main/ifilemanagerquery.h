// IFileManagerQuery: the reply target of a file-path look-up. The help logic
// resolves a selection into play requests and posts Task_GetFilePath_Ret
// (or, when it resolves to nothing, Task_GetFilePath_Refused), bound to a
// shared pointer of the implementer, to ML_MAIN.
#pragma once

#include <list>
#include <memory>

#include "services/query_file_info.h"

using QueryFileList = std::shared_ptr<std::list<_QUERY_FILE_INFO>>;

// QUERY_FILEPATH_TYPE: 0 one ungrouped local file, 1 and 2 a selection of
// channels and segments of one group and day, 3 recorder-disk records.
enum QUERY_FILEPATH_TYPE : int {
    QUERY_FILEPATH_NORMAL = 0,
    QUERY_FILEPATH_GROUP = 1,
    QUERY_FILEPATH_GROUP_ALL = 2,
    QUERY_FILEPATH_DISK = 3,
};

class IFileManagerQuery {
public:
    virtual ~IFileManagerQuery() = default;
    // ML_MAIN. The default only releases the list.
    virtual void Task_GetFilePath_Ret(QueryFileList requests) { (void)requests; }
    // ML_MAIN. The selection for the window resolved to nothing (the list no
    // longer holds it). The default does nothing.
    virtual void Task_GetFilePath_Refused(int window) { (void)window; }
};
