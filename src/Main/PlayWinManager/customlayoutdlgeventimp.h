// CCustomLayoutDlgEventImp: the modal "Custom Layout" editor: ten slots of
// layout texts (the video window's layout engine format, "rows/columns/
// cells/..."), a preview grid in which the user changes rows and columns with
// two spinners and reshapes cells, and Default, Apply and Cancel. Every change
// of the preview is stored in the selected slot at once. The slots are read
// from the protected custom-layout file when the editor is made (each text
// checked; a missing or bad one takes its slot's default) and written back on
// Apply and when the editor goes.
//
// The layout chooser owns it, runs it modally and applies the selected slot.
//
// Threading: ML_MAIN only. Holds the chooser weakly.
#pragma once

#include "ui/sffactory.h"
#include "video/sfvideowindow.h"

#include <array>
#include <memory>
#include <string>

class CMultiLayoutDlgEventImp;

class CCustomLayoutDlgEventImp : public ISFDialogEvent,
                                 public ISFRadioBoxEvent,
                                 public ISFNumSpinerEvent,
                                 public ISFVideoWindowEvent,
                                 public ISFButtonEvent {
    SF_DECLARE_MSGMAP()
public:
    static constexpr int kSlotCount = 10;
    static constexpr int kFirstSlot = 221;
    static constexpr int kLastSlot = 230;
    static constexpr int kRowsSpinner = 231;
    static constexpr int kColumnsSpinner = 232;
    static constexpr int kDefaultButton = 234;
    static constexpr int kCloseButton = 109;
    // The preview's layout text is read into this many bytes, its NUL included.
    static constexpr int kLayoutBufferSize = 11100;

    static std::shared_ptr<CCustomLayoutDlgEventImp> Create(std::weak_ptr<CMultiLayoutDlgEventImp> owner);
    explicit CCustomLayoutDlgEventImp(std::weak_ptr<CMultiLayoutDlgEventImp> owner);
    ~CCustomLayoutDlgEventImp() override;
    CCustomLayoutDlgEventImp(const CCustomLayoutDlgEventImp&) = delete;
    CCustomLayoutDlgEventImp& operator=(const CCustomLayoutDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnOK() override;
    void Dlg_OnCancel() override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void RADIO_OnClicked(int checked, int id, POINT point) override;
    void OnCurrentNumChanged(UINT id, int value) override;
    void OnLayoutChanged() override;

    CSFDialog* GetDlg() const { return m_dialog; }
    // The selected slot's text; empty when no slot is selected.
    std::string GetCurrentLayout() const;
    int GetCurrentSlot() const { return m_currentSlot; }
    std::string GetSlotText(int slotIndex) const;
    CSFRadioBox* GetSlotRadio(int id) const;
    CSFNumSpiner* GetSpinner(int id) const;
    void SetRestoreLayout(int id) { m_restoreLayout = id; }
    int GetRestoreLayout() const { return m_restoreLayout; }
    bool SaveLayouts();
    void ResetUIText();
    static void SetSlotIcon(int slotIndex, ImageRadioBox& style);
    // Rows, columns and cells at the head of a layout text; false when the
    // head cannot be read.
    static bool ReadLayoutHead(const std::string& text, int* rows, int* columns, int* cells);
    // A text read from outside, its line end removed, when it is a layout the
    // engine reads and fits the preview's buffer; else the slot's default.
    static std::string CheckedSlotText(const std::string& text, int slotIndex);
    void OnBtnDefault();
    void OnBtnClose();

private:
    int InitDlg();
    void SelectSlot(int id);
    void ShowSlot(int fallback);
    std::wstring SlotLabel(int cells) const;

    CSFDialog* m_dialog = nullptr;
    CSFButton* m_closeButton = nullptr;
    CSFView* m_leftPanel = nullptr;
    CSFView* m_rightPanel = nullptr;
    CSFView* m_bottomPanel = nullptr;
    std::array<CSFRadioBox*, kSlotCount> m_slotRadios{};
    CSFVideoWindow* m_preview = nullptr;
    CSFButton* m_defaultButton = nullptr;
    CSFButton* m_applyButton = nullptr;
    CSFButton* m_cancelButton = nullptr;
    CSFStatic* m_title = nullptr;
    CSFStatic* m_columnLabel = nullptr;
    CSFStatic* m_rowLabel = nullptr;
    CSFNumSpiner* m_rowsSpinner = nullptr;
    CSFNumSpiner* m_columnsSpinner = nullptr;
    std::weak_ptr<CMultiLayoutDlgEventImp> m_owner;
    std::array<std::string, kSlotCount> m_layouts;
    int m_currentSlot = 222;
    int m_restoreLayout = 0;
};
