// What the stand-in voice driver offers beyond the kit's own interface.
#pragma once

// Stops voice output from the main flow (the user quit early): voice_status
// is 0 when this returns. voice_terminate still follows as usual.
void voice_stop_output();
