local first = os.timer()
local last = first
local monotonic = true
function headlessFrame(n)
	local now = os.timer()
	if now < last then
		monotonic = false
	end
	last = now
	if n == 5 then
		print("number", type(first) == "number")
		print("monotonic", monotonic)
		print("grew", last > first)
	end
end
