// How many walks of whole trees may run at once, in the whole process, in
// two sets of places. Reading walks (finding by name, counting a folder's
// members, searching, a listing of a whole tree) may each hold up to their
// members bound of queued folders; changing walks (removing or copying a
// tree) hold a window of open directories and a list of the members that
// failed. The count bounds what they take together; a request beyond it is
// told to retry rather than queued.
//
// The sets are apart so that readers, whom any client with read access can
// start again and again, never make a removal or copy refuse.
#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>
#include <utility>

#include "content/counted_place.hpp"

namespace orvi::content {

inline constexpr std::size_t kWalksAtOnce = 4;  // of each kind

enum class WalkKind { reading, changing };

// What a tree operation answers when every place of its kind is taken; no
// file system call gives it, so it always means "retry later".
inline constexpr int kWalksBusy = EUSERS;

// One of the kWalksAtOnce places, held for the length of a walk.
class WalkSlot : public CountedPlace {
public:
    // A place, or nothing when all are taken.
    static std::optional<WalkSlot> try_take(WalkKind kind = WalkKind::reading) noexcept;

private:
    using CountedPlace::CountedPlace;
};

// The place of one request's changing walks: taken at the first walk and
// held to the end, so a request that walks twice (a collection copied, then
// its source removed) never finds itself refused halfway.
class WalkPlace {
public:
    // True when the place is held, now or since an earlier call.
    bool take() noexcept {
        if (!slot_)
            if (std::optional<WalkSlot> s = WalkSlot::try_take(WalkKind::changing))
                slot_.emplace(std::move(*s));
        return slot_.has_value();
    }

private:
    std::optional<WalkSlot> slot_;
};

}  // namespace orvi::content
