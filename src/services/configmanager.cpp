/*
 * Holds the program's settings as plain fields and moves them between memory and a settings store.
 * Load rebuilds the list of items that tie keys to fields, lets each item read its value, and then
 * splits two of the texts into lists. Save goes the other way: it joins the folder list into its
 * text, builds one XML document from the items and hands it to the store. The store has to be set
 * before Load, and Load has to run before Save, since it is Load that fills the item list. One
 * mutex covers loading, saving and the copying of the key server settings.
 */
#include "services/configmanager.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <tinyxml.h>

#include "services/appdirs.h"
#include "services/configxmlpersistimp.h"

CConfigManager g_config;

namespace {

const wchar_t kSection[] = L"UIConfig";

// The recording types accepted by default: every type the program registers
// itself for, and the other containers the playback layer plays.
const wchar_t kRecordFormats[] = L".dav;.dav_;.avi;.mov;.mp4;.asf;.flv;.ps;.ts;.mkv;.wmv;.mpg;";
// The default of earlier versions, written back into every settings file
// they saved: it stands for the default, not for a choice of the user's.
const wchar_t kOldRecordFormats[] = L".dav;";

// Splits at ";": each piece before a ";" is one entry (empty pieces kept);
// text after the last ";" is dropped.
std::vector<std::wstring> SplitList(const std::wstring& text) {
    // "a;b;c" gives "a" and "b", and "a;;" gives "a" and an empty entry. A list therefore needs a
    // ';' after its last entry too, which is how Save writes it.
    std::vector<std::wstring> out;
    size_t start = 0;
    for (size_t pos = text.find(L';'); pos != std::wstring::npos; pos = text.find(L';', start)) {
        out.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    return out;
}

// Overwrites the characters before clearing, because clear() alone leaves them in the buffer. The
// volatile pointer keeps the compiler from dropping the writes as dead stores.
void Wipe(std::wstring& s) {
    volatile wchar_t* p = s.empty() ? nullptr : &s[0];
    for (size_t i = 0; i < s.size(); ++i) {
        p[i] = 0;
    }
    s.clear();
}

}  // namespace

// GetKmsSettings hands out copies that hold the password, so each copy clears its own when it is
// destroyed.
KMS_SETTINGS::~KMS_SETTINGS() { Wipe(strPassword); }

CConfigManager::CConfigManager() = default;

CConfigManager::~CConfigManager() { Wipe(KMSPassword); }

std::wstring CConfigManager::DefaultFilePath() {
    return (GetDataDir() + QStringLiteral("/Config/config.xml")).toStdWString();
}

// Takes ownership: the pointer must come from new and must not be deleted by the caller, and the
// store held before is destroyed. The fields keep their values until the next Load.
void CConfigManager::SetPersistent(IConfigPersistent* persistent) {
    m_persistent.reset(persistent);
}

void CConfigManager::RegisterBool(const wchar_t* section, const wchar_t* key, bool* field,
                                  bool def) {
    ItemList.push_back(std::make_unique<CConfigItem>(section, key, field, def));
}

void CConfigManager::RegisterInt(const wchar_t* section, const wchar_t* key, int* field, int def,
                                 uint32_t scale, uint32_t minimum, uint32_t maximum) {
    ItemList.push_back(
        std::make_unique<CConfigItem>(section, key, field, def, scale, minimum, maximum));
}

void CConfigManager::RegisterString(const wchar_t* section, const wchar_t* key,
                                    std::wstring* field, std::wstring def) {
    ItemList.push_back(std::make_unique<CConfigItem>(section, key, field, std::move(def)));
}

// Runs on every Load, so the list is cleared first; otherwise each key would be written twice
// after a second Load. The order here is the order of the elements in the saved file. A new
// setting needs its line here, or it is neither loaded nor saved.
void CConfigManager::RegisterItems() {
    ItemList.clear();
    const std::wstring dataDir = GetDataDirW();
    const std::wstring programDir = GetProgramDirW();
    const wchar_t* s = kSection;

    RegisterBool(s, L"OneAviFile", &OneAviFile, true);
    RegisterBool(s, L"DenoiseSwitch", &DenoiseSwitch, false);
    RegisterBool(s, L"ClearIndexData", &ClearIndexData, true);
    // The three zeros after the default are scale, minimum and maximum. Scale 0 turns off the
    // range check in CConfigItem::Load, so a number outside the useful range reaches the field
    // unchanged and its users have to cope with it.
    RegisterInt(s, L"Proportion", &Proportion, 0, 0, 0, 0);
    RegisterInt(s, L"ShowTrace", &ShowTrace, 0, 0, 0, 0);
    RegisterInt(s, L"Rotate", &Rotate, 0, 0, 0, 0);
    RegisterInt(s, L"DenoiseLevel", &DenoiseLevel, 0, 0, 0, 0);
    RegisterInt(s, L"Language", &Language, 0, 0, 0, 0);
    RegisterInt(s, L"SnapFormat", &SnapFormat, 0, 0, 0, 0);
    RegisterInt(s, L"DownloadFormat", &DownloadFormat, 0, 0, 0, 0);
    RegisterInt(s, L"VideoFormat", &VideoFormat, 0, 0, 0, 0);
    RegisterInt(s, L"FileLink", &FileLink, 511, 0, 0, 0);
    RegisterInt(s, L"ShootingMode", &ShootingMode, 0, 0, 0, 0);
    RegisterInt(s, L"ShootingInterval", &ShootingInterval, 10, 0, 0, 0);
    RegisterInt(s, L"ShootingNumber", &ShootingNumber, 1, 0, 0, 0);

    // Each shortcut takes two keys, and the defaults are unique only as pairs: 0x1000014 belongs
    // to SCKeyStepForward with 0 in its Ctrl key, and to SCKeyVolumeIncrease with 0x4000000.
    // Compare both halves when matching or changing one.
    RegisterInt(s, L"SCKeyOpenFileCtrl", &SCKeyOpenFileCtrl, 0x4000000, 0, 0, 0);
    RegisterInt(s, L"SCKeyOpenFile", &SCKeyOpenFile, 0x4F, 0, 0, 0);
    RegisterInt(s, L"SCKeyInstructionsCtrl", &SCKeyInstructionsCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeyInstructions", &SCKeyInstructions, 0x1000030, 0, 0, 0);
    RegisterInt(s, L"SCKeyPlayPauseCtrl", &SCKeyPlayPauseCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeyPlayPause", &SCKeyPlayPause, 0x20, 0, 0, 0);
    RegisterInt(s, L"SCKeySnapCtrl", &SCKeySnapCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeySnap", &SCKeySnap, 0x1000033, 0, 0, 0);
    RegisterInt(s, L"SCKeyStepForwardCtrl", &SCKeyStepForwardCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeyStepForward", &SCKeyStepForward, 0x1000014, 0, 0, 0);
    RegisterInt(s, L"SCKeyStepBackwardCtrl", &SCKeyStepBackwardCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeyStepBackward", &SCKeyStepBackward, 0x1000012, 0, 0, 0);
    RegisterInt(s, L"SCKeySpeedIncreaseCtrl", &SCKeySpeedIncreaseCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeySpeedIncrease", &SCKeySpeedIncrease, 0x1000013, 0, 0, 0);
    RegisterInt(s, L"SCKeySpeedDecreaseCtrl", &SCKeySpeedDecreaseCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeySpeedDecrease", &SCKeySpeedDecrease, 0x1000015, 0, 0, 0);
    RegisterInt(s, L"SCKeyPlayBackForwardCtrl", &SCKeyPlayBackForwardCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeyPlayBackForward", &SCKeyPlayBackForward, 0x1000003, 0, 0, 0);
    RegisterInt(s, L"SCKeyStopCtrl", &SCKeyStopCtrl, 0x4000000, 0, 0, 0);
    RegisterInt(s, L"SCKeyStop", &SCKeyStop, 0x53, 0, 0, 0);
    RegisterInt(s, L"SCKeyVolumeIncreaseCtrl", &SCKeyVolumeIncreaseCtrl, 0x4000000, 0, 0, 0);
    RegisterInt(s, L"SCKeyVolumeIncrease", &SCKeyVolumeIncrease, 0x1000014, 0, 0, 0);
    RegisterInt(s, L"SCKeyVolumeDecreaseCtrl", &SCKeyVolumeDecreaseCtrl, 0x4000000, 0, 0, 0);
    RegisterInt(s, L"SCKeyVolumeDecrease", &SCKeyVolumeDecrease, 0x1000012, 0, 0, 0);
    RegisterInt(s, L"SCKeyFullScreenCtrl", &SCKeyFullScreenCtrl, 0x4000000, 0, 0, 0);
    RegisterInt(s, L"SCKeyFullScreen", &SCKeyFullScreen, 0x46, 0, 0, 0);
    RegisterInt(s, L"SCKeyExitFullScreenCtrl", &SCKeyExitFullScreenCtrl, 0, 0, 0, 0);
    RegisterInt(s, L"SCKeyExitFullScreen", &SCKeyExitFullScreen, 0x1000000, 0, 0, 0);
    RegisterInt(s, L"SCKeyCustomerLayoutCtrl", &SCKeyCustomerLayoutCtrl, 0x4000000, 0, 0, 0);
    RegisterInt(s, L"SCKeyCustomerLayout", &SCKeyCustomerLayout, 0x55, 0, 0, 0);
    RegisterInt(s, L"SCKeySwitchLayoutCtrl", &SCKeySwitchLayoutCtrl, 0x4000000, 0, 0, 0);
    RegisterInt(s, L"SCKeySwitchLayout", &SCKeySwitchLayout, 0x58, 0, 0, 0);

    RegisterString(s, L"strRecordFormat", &strRecordFormat, kRecordFormats);
    RegisterString(s, L"OldPath", &OldPath, L"");
    // Save writes every item's value, even one equal to its default. Once a file has been saved, a
    // new default here no longer reaches that user, because the stored value wins.
    RegisterString(s, L"SnapPath", &SnapPath, dataDir + L"/Pictures/");
    RegisterString(s, L"TranscodePath", &TranscodePath, dataDir + L"/Movies/");
    RegisterString(s, L"ScreenShotPath", &ScreenShotPath, dataDir + L"/Pictures/");
    RegisterString(s, L"VideoPath", &VideoPath, dataDir + L"/Movies/");
    RegisterBool(s, L"ShowGPS", &ShowGPS, true);
    RegisterBool(s, L"isForeign", &isForeign, false);
    RegisterString(s, L"softwareuse", &softwareuse, L"1");
    RegisterInt(s, L"MapType", &MapType, 2, 0, 0, 0);
    RegisterString(s, L"MapPath", &MapPath, programDir + L"/data/");
    // The key server's certificates; relative paths are found below the data
    // folder, else below the program folder (FindSettingPath).
    RegisterString(s, L"KMSClientCertPath", &KMSClientCertPath, L"cert/Kmip.crt");
    RegisterString(s, L"KMSClientKeyPath", &KMSClientKeyPath, L"cert/Kmip.pem");
    RegisterString(s, L"KMSCACertPath", &KMSCACertPath, L"cert/Certificate.pem");
    // No built-in server address: the user configures one.
    RegisterString(s, L"KMSIP", &KMSIP, L"");
    RegisterString(s, L"KMSPort", &KMSPort, L"5696");
    RegisterString(s, L"KMSUserName", &KMSUserName, L"ZKTester");
    RegisterBool(s, L"ShowTelemetra", &ShowTelemetra, true);
    RegisterBool(s, L"UploadSoftwareData", &UploadSoftwareData, false);
    RegisterInt(s, L"KMSRequestFraming", &KMSRequestFraming, 0, 0, 0, 0);
    RegisterString(s, L"CustomLayoutKey", &CustomLayoutKey, L"Pelmix7Rovan");
    // Folders searched for recorder disks, ';'-separated (each a disk or
    // holding disks one level down); handed to the playback layer's disk
    // module (CFileSystemModule::SetDiskFolders) split at ';'.
    RegisterString(s, L"RecorderDiskPaths", &RecorderDiskPaths, dataDir + L"/RecorderDisks");
    // Public key(s) that watermark seals are checked against (PEM).
    RegisterString(s, L"WatermarkKeyPath", &WatermarkKeyPath, dataDir + L"/cert/Watermark.pem");
}

// Holds the lock throughout, since the items write straight into the KMS fields that
// GetKmsSettings copies under it.
void CConfigManager::Load() {
    std::lock_guard<std::mutex> lock(m_kmsLock);
    RegisterItems();
    if (!m_persistent) {
        // No store: every key takes its default.
        m_persistent = std::make_unique<CConfigXMLPersistImp>(nullptr);
    }
    for (auto& item : ItemList) {
        item->Load(*m_persistent);
    }
    // The lists can be built only now, after the items have filled the texts they come from.
    OldPathList = SplitList(OldPath);
    // Only the exact text ".dav;" is replaced; ".dav;.avi;" stays as it is. This comes before the
    // split so that the list and the text saved later agree.
    if (strRecordFormat == kOldRecordFormats)
        strRecordFormat = kRecordFormats;
    RecordFormatList.clear();
    for (const std::wstring& piece : SplitList(strRecordFormat)) {
        // Entries are cut to 7 characters and lowered, so ".MP4" becomes ".mp4" and ".torrent"
        // becomes ".torren". Only the list is changed; the text keeps its spelling for the next
        // Save.
        std::wstring ext = piece.substr(0, 7);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
        RecordFormatList.push_back(ext);
    }
}

bool CConfigManager::Save() {
    std::lock_guard<std::mutex> lock(m_kmsLock);
    // OldPathList is the master copy: the text is rebuilt from it, so a change made only to
    // OldPath is lost here. Folders "a" and "b" become "a;b;", which SplitList turns back into the
    // same two.
    OldPath.clear();
    for (const std::wstring& folder : OldPathList) {
        OldPath += folder;
        OldPath += L';';
    }
    return WriteFile();
}

// Save calls this with m_kmsLock held; locking it again here would deadlock, as std::mutex is not
// recursive.
bool CConfigManager::WriteFile() {
    if (!m_persistent) {
        qInfo() << "Settings not saved: no settings store";
        return false;
    }
    TiXmlDocument doc;
    TiXmlElement* root = doc.InsertEndChild(TiXmlElement("Setting"))->ToElement();
    TiXmlElement* section = nullptr;
    const wchar_t* lastSection = nullptr;
    for (const auto& item : ItemList) {
        // A new section element starts whenever the name differs from the previous item's. Items
        // of one section must therefore be registered in one run: a later second run would get a
        // second element of the same name, and FindKey looks only in the first.
        if (lastSection == nullptr || std::wcscmp(lastSection, item->GetSection()) != 0) {
            const std::string name =
                QString::fromWCharArray(item->GetSection()).toLocal8Bit().toStdString();
            // InsertEndChild returns the copy placed in the document; the keys have to be added to
            // that one, not to the temporary.
            section = root->InsertEndChild(TiXmlElement(name.c_str()))->ToElement();
            lastSection = item->GetSection();
        }
        item->Save(section);
    }
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    doc.Accept(&printer);
    return m_persistent->WriteText(printer.Str());
}

// Copies all fields under one lock, so a caller on another thread never gets the address of one
// setup with the port of another.
KMS_SETTINGS CConfigManager::GetKmsSettings() const {
    std::lock_guard<std::mutex> lock(m_kmsLock);
    KMS_SETTINGS out;
    out.strClientCertPath = KMSClientCertPath;
    out.strClientKeyPath = KMSClientKeyPath;
    out.strCACertPath = KMSCACertPath;
    out.strIP = KMSIP;
    out.strPort = KMSPort;
    out.strUserName = KMSUserName;
    out.strPassword = KMSPassword;
    out.nRequestFraming = KMSRequestFraming;
    return out;
}

// Leaves settings.strPassword aside: the password changes only through SetKmsPassword. The new
// values reach the settings file at the next Save.
void CConfigManager::SetKmsSettings(const KMS_SETTINGS& settings) {
    std::lock_guard<std::mutex> lock(m_kmsLock);
    KMSClientCertPath = settings.strClientCertPath;
    KMSClientKeyPath = settings.strClientKeyPath;
    KMSCACertPath = settings.strCACertPath;
    KMSIP = settings.strIP;
    KMSPort = settings.strPort;
    KMSUserName = settings.strUserName;
    KMSRequestFraming = settings.nRequestFraming;
}

// The password has no item in RegisterItems, so Load and Save carry it neither from nor to the
// settings file.
void CConfigManager::SetKmsPassword(const std::wstring& password) {
    std::lock_guard<std::mutex> lock(m_kmsLock);
    // Wiped before the assignment, because a longer text may make the string free its old buffer
    // with the old password still in it.
    Wipe(KMSPassword);
    KMSPassword = password;
}
