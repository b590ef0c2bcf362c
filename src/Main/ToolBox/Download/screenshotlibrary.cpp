/*
 * Loads a shared object at run time and hands out readers made by it. Load resolves both entry
 * points or gives nothing, so the other calls use m_create and m_initDisk without a check. A
 * reader's deleter holds a shared_ptr to the library, which puts dlclose after the last reader's
 * Release.
 */
#include "ToolBox/Download/screenshotlibrary.h"

#include <QFile>
#include <dlfcn.h>

#include "services/appdirs.h"

std::string CScreenshotLibrary::DefaultPath()
{
    return QFile::encodeName(GetLibraryDir()).toStdString() + "/libzorbin_screenshot.so";
}

std::shared_ptr<CScreenshotLibrary> CScreenshotLibrary::Load(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return nullptr;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    std::shared_ptr<CScreenshotLibrary> lib(new CScreenshotLibrary());
    // Stored before the lookups: when either fails, dropping lib runs the destructor, which closes
    // the handle.
    lib->m_handle = handle;
    lib->m_create = reinterpret_cast<PLAY_CreateInstanceFn>(::dlsym(handle, "PLAY_CreateInstance"));
    lib->m_initDisk = reinterpret_cast<PLAY_InitDiskFn>(::dlsym(handle, "PLAY_InitDisk"));
    if (!lib->m_create || !lib->m_initDisk)
        return nullptr;
    return lib;
}

CScreenshotLibrary::~CScreenshotLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

CScreenshotLibrary::Reader CScreenshotLibrary::CreateReader()
{
    void* instance = nullptr;
    if (m_create(&kRecorderDiskFileIid, &instance) != 0 || !instance)
        return Reader(nullptr, ReaderRelease{nullptr});
    return Reader(static_cast<IRecorderDiskFile*>(instance), ReaderRelease{shared_from_this()});
}

int CScreenshotLibrary::InitDisk() { return m_initDisk(); }
