#include "tools/kest_pipewire/node_links.h"

#include <spa/node/command.h>
#include <spa/utils/dict.h>
#include <spa/utils/result.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velmora::kest::camera::pipewire {
namespace {

// A registry property holding an object id; SPA_ID_INVALID for one missing or malformed.
std::uint32_t IdProperty(const spa_dict* props, const char* key) {
    const char* text = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    if (text == nullptr || *text == '\0')
        return SPA_ID_INVALID;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value >= SPA_ID_INVALID)
        return SPA_ID_INVALID;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

NodeLinks::~NodeLinks() {
    Stop();
}

void NodeLinks::Stop() {
    ReleaseSelf();
    if (registry_ != nullptr) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        registry_ = nullptr;
    }
}

bool NodeLinks::Watch(pw_core* core, std::function<void()> lastLinkGone,
                      host::HostFailure& failure) {
    lastLinkGone_ = std::move(lastLinkGone);
    registry_ = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    if (registry_ == nullptr) {
        failure = {host::kExitCallFailed,
                   std::string("cannot watch PipeWire's registry: ") + spa_strerror(-errno)};
        return false;
    }
    static const pw_registry_events events = [] {
        pw_registry_events table{};
        table.version = PW_VERSION_REGISTRY_EVENTS;
        table.global = &NodeLinks::OnGlobal;
        table.global_remove = &NodeLinks::OnGlobalRemove;
        return table;
    }();
    pw_registry_add_listener(registry_, &registryListener_, &events, this);
    return true;
}

void NodeLinks::SetNode(std::uint32_t id) {
    // A stream between connections has no id.
    if (id == node_ || id == SPA_ID_INVALID)
        return;
    ReleaseSelf();
    node_ = id;
    BindSelf();
}

void NodeLinks::Forget() {
    // Released while the daemon still holds the node: a command or a proxy's destroy sent to
    // it once it is gone names an unknown object, which the daemon reports on the core.
    ReleaseSelf();
    node_ = SPA_ID_INVALID;
    state_ = PW_NODE_STATE_CREATING;
}

void NodeLinks::ReleaseSelf() {
    if (self_ == nullptr)
        return;
    spa_hook_remove(&nodeListener_);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(self_));
    self_ = nullptr;
}

void NodeLinks::BindSelf() {
    // Only a global the registry has announced can be bound.
    if (self_ != nullptr || registry_ == nullptr || node_ == SPA_ID_INVALID ||
        nodes_.count(node_) == 0)
        return;
    self_ = static_cast<pw_node*>(
        pw_registry_bind(registry_, node_, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
    if (self_ == nullptr)
        return;
    static const pw_node_events events = [] {
        pw_node_events table{};
        table.version = PW_VERSION_NODE_EVENTS;
        table.info = &NodeLinks::OnNodeInfo;
        return table;
    }();
    state_ = PW_NODE_STATE_CREATING;
    pw_node_add_listener(self_, &nodeListener_, &events, this);
}

std::size_t NodeLinks::LinksOut() const {
    std::size_t count = 0;
    for (const auto& [link, output] : links_)
        count += output == node_ ? 1 : 0;
    return count;
}

void NodeLinks::OnGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type,
                         std::uint32_t, const spa_dict* props) {
    if (type == nullptr)
        return;
    auto* links = static_cast<NodeLinks*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        links->nodes_.insert(id);
        links->BindSelf();
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        links->links_[id] = IdProperty(props, PW_KEY_LINK_OUTPUT_NODE);
    }
}

void NodeLinks::OnGlobalRemove(void* data, std::uint32_t id) {
    auto* links = static_cast<NodeLinks*>(data);
    links->nodes_.erase(id);
    if (id == links->node_) {
        links->ReleaseSelf();
        links->node_ = SPA_ID_INVALID;
    }
    const auto found = links->links_.find(id);
    if (found == links->links_.end())
        return;
    const bool ours = found->second == links->node_ && links->node_ != SPA_ID_INVALID;
    links->links_.erase(found);
    if (!ours || links->LinksOut() != 0)
        return;
    // Told before the suspend below, so that it sees whether the node ever ran.
    if (links->lastLinkGone_)
        links->lastLinkGone_();
    links->SuspendIfUnused();
}

void NodeLinks::OnNodeInfo(void* data, const pw_node_info* info) {
    auto* links = static_cast<NodeLinks*>(data);
    if ((info->change_mask & PW_NODE_CHANGE_MASK_STATE) != 0)
        links->state_ = info->state;
    links->SuspendIfUnused();
}

void NodeLinks::SuspendIfUnused() {
    // An idle node keeps its last link's format, and the next consumer would be linked at it;
    // suspended, it has none.
    if (state_ != PW_NODE_STATE_IDLE || LinksOut() != 0 || self_ == nullptr)
        return;
    static const spa_command suspend = SPA_NODE_COMMAND_INIT(SPA_NODE_COMMAND_Suspend);
    pw_node_send_command(self_, &suspend);
    state_ = PW_NODE_STATE_SUSPENDED;
}

}  // namespace velmora::kest::camera::pipewire
