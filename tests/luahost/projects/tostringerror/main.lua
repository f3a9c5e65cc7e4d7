local E = setmetatable({}, { __tostring = function(e) return "custom error object" end })
function headlessFrame(n)
	error(E)
end
