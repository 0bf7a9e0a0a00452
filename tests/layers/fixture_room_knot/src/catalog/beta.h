#pragma once
// Beta.
