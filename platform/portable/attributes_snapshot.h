// A private copy of every item of some attribute store, taken under that store's lock, so
// that two stores can be compared without ever holding both locks.
#pragma once

#include <vector>

#include "platform/portable/mf_attributes.h"

namespace velmora::kest::portable {

class AttributeSnapshot {
  public:
    struct Item {
        GUID key;
        PROPVARIANT value;
    };

    AttributeSnapshot() = default;
    ~AttributeSnapshot();
    AttributeSnapshot(const AttributeSnapshot&) = delete;
    AttributeSnapshot& operator=(const AttributeSnapshot&) = delete;

    HRESULT Take(IMFAttributes* store);

    const std::vector<Item>& Items() const { return items_; }
    // Null when `key` is absent.
    const PROPVARIANT* Find(REFGUID key) const;

  private:
    void Clear();

    std::vector<Item> items_;
};

}  // namespace velmora::kest::portable
