namespace orl::console {}
