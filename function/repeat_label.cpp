#include "repeat_label.h"

namespace detection {

QString repeatLabel(double rating) {
    if (rating >= 70)
        return kLightRepeat;
    if (rating >= 55)
        return kMediumRepeat;
    return kHeavyRepeat;
}

} // namespace detection
