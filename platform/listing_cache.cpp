// The tools' listing cache.
#include "platform/listing_cache.h"

namespace velm {

// Lends the host's layer a pointer to kept_ while listings are on; the destructor withdraws it
// before kept_ goes.
ListingCache::ListingCache(HostDosFiles& host)
    : ForwardingDosFiles(host), host_(host), kept_(host.Calls()) {}

ListingCache::~ListingCache() { KeepListings(false); }

void ListingCache::KeepListings(bool keep) {
  kept_.Forget();
  host_.ListThrough(keep ? &kept_ : nullptr);
}

}  // namespace velm
