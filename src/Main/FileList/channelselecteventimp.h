// CChannelSelectEventImp: the small popup in which the user chooses which
// channels of a recorder disk's records a filter keeps: one check row per
// channel ("Channel<n>") under a header check box "All". The file list and
// the tool box's record download dialog each make one, fill it with the
// channels of the records they show and read the checked channels when they
// filter. Built into the download dialogs' library, which the file list links.
//
// Threading: GUI thread only. Ownership: made by CreateChannelSelect, held by
// its owner; holds the owner (a view or a dialog) weakly. The dialog window is the popup's own and
// is destroyed with it, unless the owner's widget, its Qt parent, went
// first; the list belongs to the dialog.
#pragma once

#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfview.h"

class CSFListCtrl;
struct DialogStyle;

class CChannelSelectEventImp : public ISFDialogEvent, public ISFButtonEvent {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kListId = 402;

    ~CChannelSelectEventImp() override;
    CChannelSelectEventImp(const CChannelSelectEventImp&) = delete;
    CChannelSelectEventImp& operator=(const CChannelSelectEventImp&) = delete;

    friend std::shared_ptr<CChannelSelectEventImp> CreateChannelSelect(const std::shared_ptr<ISFViewEvent>& owner);
    friend std::shared_ptr<CChannelSelectEventImp> CreateChannelSelect(const std::shared_ptr<ISFDialogEvent>& owner);

    CSFDialog* GetDialog() const { return m_pDialog; }
    CSFListCtrl* GetList() const { return m_pChannelList; }

    // Makes channels the rows' channels, all rows checked; returns their
    // number. The list control is left as it is.
    int SetChannels(const std::vector<int>& channels);
    // Rebuilds the rows of the list control, all checked; the stored rows
    // and selection are left as they are.
    void FillChannelList(std::vector<int> channels);
    // The channels of the checked rows in row order; true when every channel
    // is checked.
    bool GetCheckedChannels(std::vector<int>& out) const;
    bool IsAllChecked() const;
    void ClearChannelList();

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;

    void OnRowCheck(NMHDR* record, LRESULT* result);
    void OnHeaderCheck(NMHDR* record, LRESULT* result);

private:
    CChannelSelectEventImp() = default;
    void InitWindow();

    std::weak_ptr<ISFViewEvent> m_wpOwner;
    std::weak_ptr<ISFDialogEvent> m_wpDialogOwner;
    CSFDialog* m_pDialog = nullptr;
    QPointer<QObject> m_dialogObject;  // goes null when a parent took the dialog first
    CSFListCtrl* m_pChannelList = nullptr;
    std::map<int, int> m_mapCheckedRows;
    std::vector<int> m_vecChannelNumbers;
    int m_nPopupListWidth = 0;
};

std::shared_ptr<CChannelSelectEventImp> CreateChannelSelect(const std::shared_ptr<ISFViewEvent>& owner);
std::shared_ptr<CChannelSelectEventImp> CreateChannelSelect(const std::shared_ptr<ISFDialogEvent>& owner);

// The dark frame of the small filter popups (channels, time range).
void FillFilterPopupStyle(DialogStyle& style);
