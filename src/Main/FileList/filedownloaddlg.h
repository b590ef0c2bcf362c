// CFileDownloadDlg: the small modal dialog that asks for the file format
// before the checked recorder-disk records are downloaded: DAV (0), AVI (1)
// or MP4 (2). Its pictures come from the skin folder.
//
// Threading: GUI thread only. Ownership: made on the caller's stack, run with
// exec() and read with GetFormat() after OK; the widgets belong to it.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

class CFileDownloadDlg : public QDialog {
    Q_OBJECT

public:
    explicit CFileDownloadDlg(QWidget* parent = nullptr);

    void accept() override;
    // 0, 1 or 2 after OK; -1 otherwise.
    int GetFormat() const { return m_nFormat; }

    QComboBox* FormatCombo() const { return m_pFormatCombo; }
    QPushButton* OkButton() const { return m_pOkBtn; }
    QPushButton* CancelButton() const { return m_pCancelBtn; }

private:
    QComboBox* m_pFormatCombo = nullptr;
    QPushButton* m_pOkBtn = nullptr;
    QPushButton* m_pCancelBtn = nullptr;
    int m_nFormat = -1;
};

// The dialog's style sheet with its pictures in the folder skinDir.
QString FileDownloadDlgStyleSheet(const QString& skinDir);
