// How many metadata jobs may be inside another file system mounted beneath
// the root at once. Such a mount (FUSE, NFS, SMB) may stop answering, and a
// status or listing there then waits as long as its server is away; without
// a bound, a few requests for names there would hold every metadata worker,
// and no listing or status of the root's own files would be answered.
//
// A job opts in with a MountWaits for its place: while it lives, a lookup
// of RootFs on that thread which crosses into another mount first takes one
// of the places (once; the holder keeps it), or fails with kMountsBusy
// before it reaches the mount. Lookups that stay on the root's file system
// cost nothing more: the crossing is found by the lookup itself.
#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>

#include "content/counted_place.hpp"

namespace orvi::content {

inline constexpr std::size_t kMountWaitsAtOnce = 2;  // of the 4 metadata workers

// What a lookup answers when every place is taken: no file system call
// gives it, so it always means "retry later".
inline constexpr int kMountsBusy = ENOSR;

// One of the kMountWaitsAtOnce places.
class MountPlace : public CountedPlace {
public:
    static std::optional<MountPlace> try_take() noexcept;

private:
    using CountedPlace::CountedPlace;
};

// Lookups on this thread that cross a mount take their place into `holder`
// while the object lives. Made and destroyed on the thread that runs the
// job; a nested one applies until it goes.
class MountWaits {
public:
    explicit MountWaits(std::optional<MountPlace>& holder) noexcept;
    ~MountWaits();
    MountWaits(const MountWaits&) = delete;
    MountWaits& operator=(const MountWaits&) = delete;

    // For RootFs: whether a lookup about to cross a mount on this thread may
    // go on (no job opted in, or its place is held, now or before).
    static bool may_cross() noexcept;
    // Whether a job on this thread opted in and holds no place yet: only
    // then is a crossing looked for.
    static bool watching() noexcept;

private:
    std::optional<MountPlace>* outer_;
};

}  // namespace orvi::content
