// CConfigManager: every user setting of the program, loaded from and saved to
// "Config/config.xml" under the data folder (see appdirs.h). The process-wide
// instance is g_config.
//
// Threading: SetPersistent and Load run once on the GUI thread before any
// worker loop starts. The public fields are then read by any loop and written
// only on the GUI thread. The key-server settings, which worker loops read
// while the settings screen may change them, are private and guarded by
// m_kmsLock: read them as a copy with GetKmsSettings, change them with
// SetKmsSettings or SetKmsPassword. Save may run on the GUI thread at any time.
//
// The key-server password is never read from or written to the file.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/configitem.h"
#include "services/iconfigpersistent.h"

// Key-server settings as one copy. The password is wiped when the copy dies.
struct KMS_SETTINGS {
    std::wstring strClientCertPath;
    std::wstring strClientKeyPath;
    std::wstring strCACertPath;
    std::wstring strIP;
    std::wstring strPort;
    std::wstring strUserName;
    std::wstring strPassword;
    // How a request is framed on the wire: 0 = padded into one 1024-byte
    // block, 1 = exactly its length.
    int nRequestFraming = 0;

    KMS_SETTINGS() = default;
    KMS_SETTINGS(const KMS_SETTINGS&) = default;
    KMS_SETTINGS& operator=(const KMS_SETTINGS&) = default;
    ~KMS_SETTINGS();
};

class CConfigManager {
public:
    CConfigManager();
    ~CConfigManager();
    CConfigManager(const CConfigManager&) = delete;
    CConfigManager& operator=(const CConfigManager&) = delete;

    // Takes ownership of the store.
    void SetPersistent(IConfigPersistent* persistent);
    // Registers the keys and loads every field. Calling it again starts over
    // (keys and split lists are not duplicated).
    void Load();
    // Rebuilds OldPath from OldPathList and writes every key. Returns false
    // (and logs why) when the file could not be written; the previous file is
    // then left as it was.
    bool Save();

    KMS_SETTINGS GetKmsSettings() const;
    // Changes every key-server setting but the password, which stays.
    void SetKmsSettings(const KMS_SETTINGS& settings);
    // The password lives in memory only (settings screen's connection test).
    void SetKmsPassword(const std::wstring& password);

    // The default settings file path: data folder + "/Config/config.xml".
    static std::wstring DefaultFilePath();

    // Number of keys written by Save.
    size_t GetItemCount() const { return ItemList.size(); }

    bool OneAviFile = true;
    bool DenoiseSwitch = false;
    bool ClearIndexData = true;
    int Proportion = 0;
    int ShowTrace = 0;
    int Rotate = 0;
    int DenoiseLevel = 0;
    int Language = 0;
    int SnapFormat = 0;
    int DownloadFormat = 0;
    int VideoFormat = 0;
    int FileLink = 511;
    int ShootingMode = 0;
    int ShootingInterval = 10;
    int ShootingNumber = 1;

    int SCKeyOpenFileCtrl = 0x4000000;
    int SCKeyOpenFile = 0x4F;
    int SCKeyInstructionsCtrl = 0;
    int SCKeyInstructions = 0x1000030;
    int SCKeyPlayPauseCtrl = 0;
    int SCKeyPlayPause = 0x20;
    int SCKeySnapCtrl = 0;
    int SCKeySnap = 0x1000033;
    int SCKeyStepForwardCtrl = 0;
    int SCKeyStepForward = 0x1000014;
    int SCKeyStepBackwardCtrl = 0;
    int SCKeyStepBackward = 0x1000012;
    int SCKeySpeedIncreaseCtrl = 0;
    int SCKeySpeedIncrease = 0x1000013;
    int SCKeySpeedDecreaseCtrl = 0;
    int SCKeySpeedDecrease = 0x1000015;
    int SCKeyPlayBackForwardCtrl = 0;
    int SCKeyPlayBackForward = 0x1000003;
    int SCKeyStopCtrl = 0x4000000;
    int SCKeyStop = 0x53;
    int SCKeyVolumeIncreaseCtrl = 0x4000000;
    int SCKeyVolumeIncrease = 0x1000014;
    int SCKeyVolumeDecreaseCtrl = 0x4000000;
    int SCKeyVolumeDecrease = 0x1000012;
    int SCKeyFullScreenCtrl = 0x4000000;
    int SCKeyFullScreen = 0x46;
    int SCKeyExitFullScreenCtrl = 0;
    int SCKeyExitFullScreen = 0x1000000;
    int SCKeyCustomerLayoutCtrl = 0x4000000;
    int SCKeyCustomerLayout = 0x55;
    int SCKeySwitchLayoutCtrl = 0x4000000;
    int SCKeySwitchLayout = 0x58;

    std::wstring strRecordFormat;
    std::wstring OldPath;
    std::wstring SnapPath;
    std::wstring TranscodePath;
    std::wstring ScreenShotPath;
    std::wstring VideoPath;
    bool ShowGPS = true;
    bool isForeign = false;
    std::wstring softwareuse;
    int MapType = 2;
    std::wstring MapPath;
    std::wstring WatermarkKeyPath;  // PEM public key(s) of watermark seals

    bool ShowTelemetra = true;
    bool UploadSoftwareData = false;
    // Key of the custom-layout file's cipher (its first 8 bytes are used).
    std::wstring CustomLayoutKey = L"Pelmix7Rovan";
    // Recorder-disk folders, ';'-separated.
    std::wstring RecorderDiskPaths;

    std::vector<std::wstring> OldPathList;   // OldPath split into folders (not a key)
    std::list<std::wstring> RecordFormatList;  // lower-cased extensions (not a key)

private:
    void RegisterItems();
    void RegisterBool(const wchar_t* section, const wchar_t* key, bool* field, bool def);
    void RegisterInt(const wchar_t* section, const wchar_t* key, int* field, int def,
                     uint32_t scale, uint32_t minimum, uint32_t maximum);
    void RegisterString(const wchar_t* section, const wchar_t* key, std::wstring* field,
                        std::wstring def);
    bool WriteFile();

    std::unique_ptr<IConfigPersistent> m_persistent;
    std::vector<std::unique_ptr<CConfigItem>> ItemList;

    // Key-server settings, guarded by m_kmsLock (Load and Save hold it too).
    mutable std::mutex m_kmsLock;
    std::wstring KMSClientCertPath;
    std::wstring KMSClientKeyPath;
    std::wstring KMSCACertPath;
    std::wstring KMSIP;
    std::wstring KMSPort;
    std::wstring KMSUserName;
    std::wstring KMSPassword;  // never a key
    int KMSRequestFraming = 0;
};

extern CConfigManager g_config;
