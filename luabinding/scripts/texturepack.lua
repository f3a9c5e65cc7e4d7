-- Regions of a texture pack as TextureRegion objects.

if TexturePack then
	function TexturePack:getTextureRegion(index)
		local x, y, width, height, dx1, dy1, dx2, dy2 = self:getLocation(index)
		if x == nil then
			return nil
		end
		return TextureRegion.new(self, x, y, width, height, dx1, dy1, dx2, dy2)
	end
end

--[[
Older names, kept for reference only:
  TexturePack:getRegion(name)  ->  TexturePack:getTextureRegion(name)
]]
