#pragma once

// The regional format is no part of the database layer: it lives in regional/. This header only
// keeps the station's includes working until they name regional/regional.h; then it goes.
#include "regional/regional.h"
