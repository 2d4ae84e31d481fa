#pragma once

// The port routines of the device set-up, by job: the per-user folder and PORT.INI, opening and
// closing, scale port detection.
#include "abertura_porta.h"
#include "deteccao_porta.h"
#include "porta_ini.h"
