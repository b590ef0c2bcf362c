/*
 * Turns a shared vector of wide paths into entries made one at a time, on first access, and kept
 * for later calls. The vector is released once every entry has been made.
 */
#include "services/toollistpaths.h"

const std::wstring& CToolListPath::Empty()
{
    static const std::wstring empty;
    return empty;
}

CToolListPaths::CToolListPaths(const std::shared_ptr<std::vector<std::wstring>>& paths)
{
    if (!paths)
        return;
    m_shared = std::make_shared<Shared>();
    m_shared->made.resize(paths->size());
    // With no entries, At would never get to release the source.
    if (!paths->empty())
        m_shared->source = paths;
}

size_t CToolListPaths::Size() const { return m_shared ? m_shared->made.size() : 0; }

const CToolListPath& CToolListPaths::At(size_t i) const
{
    Shared& shared = *m_shared;
    CToolListPath& path = shared.made[i];
    if (!path.m_path) {
        path = CToolListPath((*shared.source)[i]);
        if (++shared.madeCount == shared.made.size())
            shared.source.reset();
    }
    return path;
}
