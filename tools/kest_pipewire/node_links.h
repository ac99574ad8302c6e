// The links out of the camera's node, as PipeWire's registry lists them, the node's state as
// the daemon reports it, and the node's suspend once it is idle with no link, which removes
// its format and buffers. A link counts from the moment it exists, so that a consumer that
// goes while its link is still allocating is seen leaving like one that streamed.
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::pipewire {

class NodeLinks {
  public:
    NodeLinks() = default;
    NodeLinks(const NodeLinks&) = delete;
    NodeLinks& operator=(const NodeLinks&) = delete;
    ~NodeLinks();

    // `lastLinkGone` runs on the loop each time the last link out of the node goes.
    bool Watch(pw_core* core, std::function<void()> lastLinkGone, host::HostFailure& failure);
    // As the daemon last reported, or as this asked: a node suspended holds no format unless
    // a link set one and went before the node ran, which no suspend clears.
    bool Suspended() const { return state_ == PW_NODE_STATE_SUSPENDED; }
    // The node's global id, once the stream has one.
    void SetNode(std::uint32_t id);
    // Before the stream that owns the node is destroyed: nothing more is sent to the node.
    void Forget();
    void Stop();
    std::size_t LinksOut() const;

  private:
    static void OnGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static void OnGlobalRemove(void* data, std::uint32_t id);
    static void OnNodeInfo(void* data, const pw_node_info* info);
    void SuspendIfUnused();
    void BindSelf();
    void ReleaseSelf();

    pw_registry* registry_ = nullptr;
    spa_hook registryListener_{};
    pw_node* self_ = nullptr;
    spa_hook nodeListener_{};
    pw_node_state state_ = PW_NODE_STATE_CREATING;
    std::uint32_t node_ = SPA_ID_INVALID;
    std::set<std::uint32_t> nodes_;                 // every node the registry lists
    std::map<std::uint32_t, std::uint32_t> links_;  // link id -> its output node's id
    std::function<void()> lastLinkGone_;
};

}  // namespace velmora::kest::camera::pipewire
