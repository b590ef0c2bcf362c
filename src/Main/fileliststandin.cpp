/*
 * Puts a plain coloured view where the file list goes; both insert methods add to one running
 * count, which lasts until DeleteAllItems.
 */
#include "fileliststandin.h"

#include <list>

#include "files/filegroupinfo.h"
#include "mainframe.h"
#include "ui/sffactory.h"

std::shared_ptr<CFileListStandIn> CFileListStandIn::Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<CFileListStandIn> list(new CFileListStandIn());
    list->m_view = SFCreateView(list.get());
    list->m_view->SetBGClr(0x262a31u);
    // Starts at 1 by 1 until MoveView gives it its real place; without a main window the parent is
    // null.
    list->m_view->Create(L"FileList", L"FileList", WS_VISIBLE | 0x40000000u, RECT{0, 0, 1, 1},
                         mainWindow ? mainWindow->GetUIWnd() : nullptr, 103);
    return list;
}

CFileListStandIn::~CFileListStandIn()
{
    // The view was given a raw pointer to this object in Create, so it must not outlive it.
    if (m_view)
        SFDestroyView(m_view);
}

void CFileListStandIn::MoveView(const RECT& rect)
{
    RECT r = rect;
    if (m_view)
        m_view->MoveWindow(&r);
}

void CFileListStandIn::ShowView(int show)
{
    if (m_view)
        m_view->ShowWindow(show);
}

void CFileListStandIn::InsertGroupItems(const std::shared_ptr<std::list<_GROUP_FILE_INFO>>& groups)
{
    // Counts groups, not the files inside them: lists of 2 and then 3 groups make 5. A null list
    // adds nothing.
    if (groups)
        m_items += groups->size();
}

void CFileListStandIn::InsertNormalFileItems(const std::shared_ptr<std::list<_NORMAL_FILE_INFO>>& files)
{
    if (files)
        m_items += files->size();
}
