// TelemetraCtrl: the usage-report layer. The program tells it its version,
// the report path of the usage service and its tool id, and each feature it
// used as a (category, item) pair. Counts are kept in memory, in the order
// first used. Only after JoinExperiencePlan(true) does ReportOnceManual write
// them, once, as one JSON file in the report folder (mode 0600, written
// atomically); nothing is ever sent over the network. The report holds the
// version, the tool id and the counts, no path, user name or other secret.
//
// Threading: every method may be called from any thread; m_lock guards
// every field. GetInstance is created thread-safely on first use.
#pragma once

#include <QString>
#include <mutex>
#include <vector>

class TelemetraCtrl {
public:
    struct Count {
        int category = 0;
        int item = 0;
        int times = 0;
    };

    // The process-wide instance (or the one installed for a test).
    static TelemetraCtrl* GetInstance();
    // Replaces the instance GetInstance returns; null restores the
    // process-wide one. Not owned. For tests.
    static void SetInstanceForTest(TelemetraCtrl* instance);

    TelemetraCtrl() = default;
    virtual ~TelemetraCtrl() = default;
    TelemetraCtrl(const TelemetraCtrl&) = delete;
    TelemetraCtrl& operator=(const TelemetraCtrl&) = delete;

    virtual void SetSoftwareVersion(const QString& version);
    virtual void SetUserOperateURL(const QString& url);
    virtual void SetToolID(int id);
    // Counts one use of (category, item); the text is not kept.
    virtual void WriteOperateLog(int category, int item, const QString& text);
    virtual void JoinExperiencePlan(bool join);
    // Writes the report file when the user joined the plan and no report was
    // written in this run. Returns whether a file was written.
    virtual bool ReportOnceManual();

    // The folder that receives the report (created when missing). Empty: no
    // report is written.
    void SetReportFolder(const QString& folder);
    // The report's file name in its folder.
    static QString ReportFileName() { return QStringLiteral("usage_report.json"); }

    // The report as it would be written.
    QByteArray BuildReport() const;

private:
    mutable std::mutex m_lock;
    QString m_version;
    QString m_url;
    int m_toolId = 0;
    bool m_joined = false;
    bool m_reported = false;
    QString m_folder;
    std::vector<Count> m_counts;
};
