// Zone mode 1 set-up of the top and bottom zones and the transitions into the
// bottom zones. Not built yet (issue 6): every step refuses, so an engine
// opened in zone mode 1 fails its open instead of printing a wrong page.
#include "weave/weave_engine.h"

namespace {

int zone_mode1_unsupported(WeaveEngine* e) {
  e->pos.error = kWeavePlanning;
  return 0;
}

}  // namespace

int zone_setup_top(WeaveEngine* e, int, int, int) { return zone_mode1_unsupported(e); }
int zone_setup_plain(WeaveEngine* e, int, int) { return zone_mode1_unsupported(e); }
int zone_setup_bottom_transition(WeaveEngine* e, int, int) { return zone_mode1_unsupported(e); }
int zone_setup_bottom(WeaveEngine* e, int, int) { return zone_mode1_unsupported(e); }
int zone_setup_transition(WeaveEngine* e, int) { return zone_mode1_unsupported(e); }

int bottom_transition(WeaveEngine* e, int32_t*, int32_t*, int32_t*, int32_t, int32_t, int32_t) {
  return zone_mode1_unsupported(e);
}

int bottom_transition_tail(WeaveEngine* e, int32_t*, int32_t*, int32_t*, int32_t, int32_t,
                           int32_t) {
  return zone_mode1_unsupported(e);
}

int bottom_entry(WeaveEngine* e, int32_t*, int32_t) { return zone_mode1_unsupported(e); }
