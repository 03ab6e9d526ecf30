-- Arithmetic on an engine object whose class defines no such operator: the binding library's
-- error message leaks the class name (a std::string alive when the Lua error is raised).
local notification = CreateEntity().onDestroy
pcall(function() return notification + 1 end)
