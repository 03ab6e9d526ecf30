-- A device type outside the enumeration is stored and read back as the enumeration.
local helpers = getHCRHelpers()
helpers:setDeviceType(8)
helpers:getDeviceType()
