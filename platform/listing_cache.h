// The tools' listing cache: a file layer in front of the host's that, while it keeps listings,
// has the host's layer list each folder once and answer every name in it, and every List of it,
// from what it found. The programs never carry it: a tool's reading holds the claim on the
// books, so no program that honours it changes their folders until the reading is done; the
// batch of UPGVELM holds it for its own changes, which the listings follow.
//
// While it keeps them, what was listed is kept true to every create, rename, link, replace and
// delete made through either layer (after each, whether the names it touched are there is
// looked at, in every listing kept of their folder however that folder was spelt); a listing
// that fails is never kept; a name the listing shows absent is missing without a look at the
// host; and the last few files found by the existence test or opened for reading stay open, so
// that the test and the reading after it (and the next readings of VELM.SYS) open the file
// once. They are let go at every change made through the layer. Turning it on or off forgets
// what was listed, and so does its end.
#pragma once

#include "platform/dos_files.h"
#include "platform/folder_listings.h"
#include "platform/forwarding_files.h"

namespace velm {

class ListingCache : public ForwardingDosFiles {
 public:
  // Off until KeepListings(true). `host` must outlive it, and holds no other cache meanwhile:
  // one cache is one reading, of one company, on one thread.
  explicit ListingCache(HostDosFiles& host);
  ~ListingCache() override;
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  void KeepListings(bool keep);
  // The host's layer behind it, for what needs the host itself (its folders' paths).
  HostDosFiles& Host() { return host_; }

 private:
  HostDosFiles& host_;
  FolderListings kept_;
};

}  // namespace velm
