#pragma once

// Shows the busy cursor over the whole application while it lives, also when
// the work it covers raises.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
