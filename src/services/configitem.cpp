/*
 * Ties one settings key to one variable of the program, with its default and, for integers, a
 * range. The constructors only note where the variable lives; Load fills it from a settings store,
 * and Save writes its current value as an XML element named after the key. The kind set by the
 * constructor decides which pointer and default both methods use. The variable must outlive the
 * item, because they go through the raw pointer.
 */
#include "services/configitem.h"

#include <QString>
#include <tinyxml.h>

#include "services/iconfigpersistent.h"

namespace {

// Must stay the encoding that CConfigXMLPersistImp::GetString decodes with, or non-ASCII paths
// change between a save and the next load.
std::string ToLocal(const std::wstring& text) {
    return QString::fromStdWString(text).toLocal8Bit().toStdString();
}

std::string ToLocal(const wchar_t* text) { return ToLocal(std::wstring(text)); }

}  // namespace

CConfigItem::CConfigItem(const wchar_t* section, const wchar_t* key, bool* field, bool def)
    : m_section(section), m_key(key), m_kind(KIND_BOOL), m_bool(field), m_defBool(def),
      m_scale(1), m_min(0), m_max(1) {}

CConfigItem::CConfigItem(const wchar_t* section, const wchar_t* key, int* field, int def,
                         uint32_t scale, uint32_t minimum, uint32_t maximum)
    : m_section(section), m_key(key), m_kind(KIND_INT), m_int(field), m_defInt(def),
      m_scale(scale), m_min(minimum), m_max(maximum) {}

CConfigItem::CConfigItem(const wchar_t* section, const wchar_t* key, double* field, double def)
    : m_section(section), m_key(key), m_kind(KIND_DOUBLE), m_double(field), m_defDouble(def) {}

CConfigItem::CConfigItem(const wchar_t* section, const wchar_t* key, std::wstring* field,
                         std::wstring def)
    : m_section(section), m_key(key), m_kind(KIND_STRING), m_string(field),
      m_defString(std::move(def)) {}

void CConfigItem::Load(IConfigPersistent& store) {
    switch (m_kind) {
    case KIND_BOOL:
        *m_bool = store.GetBool(m_section, m_key, m_defBool);
        break;
    case KIND_INT: {
        int value = store.GetIntEx(m_section, m_key, m_defInt);
        // With scale 10, minimum 1 and maximum 5, lo is 10 and hi is 50, so 7 becomes 10 and 80
        // becomes 50. Scale 0, or a minimum not below the maximum, switches the check off. The
        // products are 64-bit so that they cannot wrap.
        if (m_scale != 0 && m_min < m_max) {
            const uint64_t lo = uint64_t(m_min) * m_scale;
            const uint64_t hi = uint64_t(m_max) * m_scale;
            const uint32_t u = static_cast<uint32_t>(value);
            if (u < lo) {
                value = static_cast<int>(static_cast<uint32_t>(lo));
            } else if (u > hi) {
                value = static_cast<int>(static_cast<uint32_t>(hi));
            }
        }
        *m_int = value;
        break;
    }
    case KIND_DOUBLE:
        *m_double = store.GetDouble(m_section, m_key, m_defDouble);
        break;
    case KIND_STRING: {
        std::wstring value = store.GetString(m_section, m_key, m_defString);
        // A text stored as empty counts as unset where a default exists, so a cleared value comes
        // back as the default.
        if (value.empty() && !m_defString.empty()) {
            value = m_defString;
        }
        *m_string = std::move(value);
        break;
    }
    }
}

void CConfigItem::Save(TiXmlElement* section) const {
    if (section == nullptr) {
        return;
    }
    TiXmlElement el(ToLocal(m_key).c_str());
    switch (m_kind) {
    case KIND_BOOL:
        // CConfigXMLPersistImp reads back "value" only; editing the other attributes in the file
        // changes nothing.
        el.SetAttribute("value", *m_bool ? 1 : 0);
        el.SetAttribute("Default", m_defBool ? 1 : 0);
        el.SetAttribute("Min", 0);
        el.SetAttribute("Max", 1);
        break;
    case KIND_INT:
        el.SetAttribute("value", *m_int);
        el.SetAttribute("Default", m_defInt);
        el.SetAttribute("Min", static_cast<int>(m_min));
        el.SetAttribute("Max", static_cast<int>(m_max));
        el.SetAttribute("Scale", static_cast<int>(m_scale));
        break;
    case KIND_DOUBLE:
        el.SetDoubleAttribute("value", *m_double);
        el.SetDoubleAttribute("Default", m_defDouble);
        break;
    case KIND_STRING:
        el.SetAttribute("value", ToLocal(*m_string).c_str());
        el.SetAttribute("Default", ToLocal(m_defString).c_str());
        break;
    }
    // InsertEndChild stores a copy, so the local element may go out of scope.
    section->InsertEndChild(el);
}
