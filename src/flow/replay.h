// Replays, all their parts: the text, the files, the recorder and the re-run that checks them.
#pragma once

#include "flow/replay_file.h"
#include "flow/replay_format.h"
#include "flow/replay_recorder.h"
#include "flow/replay_rerun.h"
