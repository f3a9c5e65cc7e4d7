local util = {}
function util.greet(name)
	return "hello, " .. name
end
return util
