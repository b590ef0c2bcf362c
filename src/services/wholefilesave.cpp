/*
 * Writes and commits a QSaveFile so that a short write or failed flush cancels the save instead of
 * replacing the target.
 */
#include "services/wholefilesave.h"

bool WriteWhole(QSaveFile& file, const char* data, qint64 size) {
    if (size > 0 && file.write(data, size) != size) {
        file.cancelWriting();
        return false;
    }
    return true;
}

bool CommitWhole(QSaveFile& file) {
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();  // the new file goes with the object
        return false;
    }
    return file.commit();
}
