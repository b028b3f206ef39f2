#pragma once

// The two window records and the driver-wide video settings.
struct WindowState {};
