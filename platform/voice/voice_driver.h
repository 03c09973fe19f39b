// SPDX-License-Identifier: MIT
// What the stand-in voice driver offers beyond the kit's own interface.
#pragma once

// Stops voice output from the main flow (the user quit early): voice_status
// is 0 when this returns. voice_terminate still follows as usual.
void voice_stop_output();

// Checks TRELK_SB_FILTER (none, sb1, sb2 or sbpro; unset is none). False for
// any other value, which `value` then points at.
bool voice_card_setting_valid(const char*& value);
