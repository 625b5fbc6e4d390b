// A collection that knows the object it belongs to: the owner a designer
// and the name path go through, and that the items can walk up to.
#pragma once

#include "vcl/Component.h"

namespace vcl {

class TOwnedCollection : public TCollection
{
public:
    TOwnedCollection(TPersistent *AOwner, TItemFactory ItemClass) : TCollection(std::move(ItemClass), AOwner) {}
    VCL_CLASS(TOwnedCollection)
    TPersistent *Owner() const { return GetOwner(); }
};

} // namespace vcl
