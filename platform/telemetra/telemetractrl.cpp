/*
 * Setters and the use counter change fields under one mutex; BuildReport turns them into indented
 * JSON, and ReportOnceManual saves that JSON through a temporary file. Joining the plan and
 * setting a folder have to come before ReportOnceManual, or it returns false without touching the
 * disk.
 */
#include "telemetra/telemetractrl.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <atomic>

namespace {
std::atomic<TelemetraCtrl*> g_testInstance{nullptr};
}

TelemetraCtrl* TelemetraCtrl::GetInstance()
{
    // An installed test instance wins; the process-wide one is constructed only when a call finds
    // none installed.
    if (TelemetraCtrl* test = g_testInstance.load())
        return test;
    static TelemetraCtrl instance;
    return &instance;
}

void TelemetraCtrl::SetInstanceForTest(TelemetraCtrl* instance) { g_testInstance.store(instance); }

void TelemetraCtrl::SetSoftwareVersion(const QString& version)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_version = version;
}

void TelemetraCtrl::SetUserOperateURL(const QString& url)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_url = url;
}

void TelemetraCtrl::SetToolID(int id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_toolId = id;
}

void TelemetraCtrl::WriteOperateLog(int category, int item, const QString&)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A linear search keeps the order of first use: (1,2), (3,4), (1,2) leaves two entries, with
    // times 2 and 1.
    for (Count& c : m_counts) {
        if (c.category == category && c.item == item) {
            ++c.times;
            return;
        }
    }
    m_counts.push_back(Count{category, item, 1});
}

void TelemetraCtrl::JoinExperiencePlan(bool join)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_joined = join;
}

void TelemetraCtrl::SetReportFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_folder = folder;
}

QByteArray TelemetraCtrl::BuildReport() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    QJsonArray ops;
    for (const Count& c : m_counts) {
        QJsonObject o;
        o.insert(QStringLiteral("category"), c.category);
        o.insert(QStringLiteral("item"), c.item);
        o.insert(QStringLiteral("count"), c.times);
        ops.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("softwareVersion"), m_version);
    root.insert(QStringLiteral("toolId"), m_toolId);
    root.insert(QStringLiteral("operations"), ops);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool TelemetraCtrl::ReportOnceManual()
{
    QString folder;
    {
        // The block ends the lock before BuildReport, which takes the same non-recursive mutex and
        // would deadlock if it were still held here.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_joined || m_reported || m_folder.isEmpty())
            return false;
        folder = m_folder;
    }
    const QByteArray report = BuildReport();
    if (!QDir().mkpath(folder))
        return false;
    // The target is replaced only by commit; on an earlier return the destructor discards the
    // temporary file and an older report stays as it was.
    QSaveFile file(folder + QLatin1Char('/') + ReportFileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets the final mode before anything is in it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write or a failed commit leaves m_reported false, so a later call can try again.
    if (file.write(report) != report.size() || !file.commit())
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_reported = true;
    return true;
}
