#include "platform/portable/object_namespace.h"

#include <mutex>
#include <string_view>

namespace velmora::kest::portable {
namespace {

std::mutex prefixMutex;
std::string& Prefix() {
    static std::string* prefix = new std::string;  // never destroyed: used until exit
    return *prefix;
}

}  // namespace

void SetNamespacePrefix(const std::string& prefix) {
    std::lock_guard lock(prefixMutex);
    Prefix() = prefix;
}

std::string NamespacePrefix() {
    std::lock_guard lock(prefixMutex);
    return Prefix();
}

std::string PosixObjectName(LPCWSTR win32Name) {
    if (win32Name == nullptr)
        return {};
    std::u16string_view name(win32Name);
    for (std::u16string_view session :
         {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")}) {
        if (name.substr(0, session.size()) == session) {
            name.remove_prefix(session.size());
            break;
        }
    }
    // Built in two steps: GCC 12 misreads "/" + string as an overlapping copy (-Wrestrict).
    std::string result = "/";
    result += NamespacePrefix();
    for (char16_t c : name) {
        // Kept to printable ASCII without '/' and '\\', which POSIX names cannot carry.
        if (c <= 0x20 || c >= 0x7F || c == u'/' || c == u'\\')
            return {};
        result.push_back(static_cast<char>(c));
    }
    if (name.empty() || result.size() > 250)
        return {};
    return result;
}

}  // namespace velmora::kest::portable
