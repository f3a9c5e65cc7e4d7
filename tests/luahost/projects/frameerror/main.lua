print("loaded")
function headlessFrame(n)
	print("frame", n)
	if n == 2 then
		local t = nil
		print(t.field)
	end
end
