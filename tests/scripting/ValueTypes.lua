-- Vector2f, Vector3, Rectanglef and Colorf as scripts see them.

local function assertVector(x, y, v, message)
    assertNear(x, v.x, 1e-4, message)
    assertNear(y, v.y, 1e-4, message)
end

function testVector2fConstructorsAndProperties()
    local zero = Vector2f()
    assertEqual(0, zero.x)
    assertEqual(0, zero.y)
    local v = Vector2f(3, 4)
    assertEqual(25, v:lengthSq())
    assertEqual(5, v:length())
    v.x = 6
    assertEqual(6, v.x)
    assertEqual(6 * 2 + 4 * 3, v:dot(Vector2f(2, 3)))
end

function testVector2fAngleToAxisX()
    local cases = {
        {0, 0, 4.712389}, {0, 1, 1.5707964}, {0, -1, 4.712389},
        {-1, 0, math.pi}, {1, -1, -math.pi / 4}, {1, 1, math.pi / 4}, {-1, -1, 5 * math.pi / 4},
    }
    for _, case in ipairs(cases) do
        assertNear(case[3], Vector2f(case[1], case[2]):angleRadToAxisX(), 1e-5, case[1] .. "," .. case[2])
    end
    assertNear(90, Vector2f(0, 1):angleDegToAxisX(), 1e-4)
    assertNear(180, Vector2f(-2, 0):angleDegToAxisX(), 1e-4)
end

function testVector2fRotation()
    local v = Vector2f(1, 0)
    v:rotateDeg(90)
    assertVector(0, 1, v)
    v = Vector2f(2, 1)
    v:rotateDeg(Vector2f(1, 1), 180)
    assertVector(0, 1, v, "about a centre")
    v = Vector2f(1, 0)
    v:rotateRad(math.pi)
    assertVector(-1, 0, v)
    v = Vector2f(3, 1)
    v:rotateRad(Vector2f(2, 1), math.pi / 2)
    assertVector(2, 2, v, "radians about a centre")
    local original = Vector2f(1, 0)
    local turned = original:rotatedDeg(-90)
    assertVector(0, -1, turned)
    assertVector(1, 0, original, "rotated leaves the vector alone")
    assertVector(0, 1, original:rotatedRad(math.pi / 2))
end

function testVector2fNormalize()
    local v = Vector2f(3, 4)
    local n = v:normalized()
    assertVector(0.6, 0.8, n)
    assertVector(3, 4, v)
    v:normalize()
    assertVector(0.6, 0.8, v)
    local zero = Vector2f(0, 0)
    zero:normalize()
    assertTrue(zero.x ~= zero.x, "zero length gives NaN")
end

function testVector2fOperators()
    local a, b = Vector2f(6, 8), Vector2f(2, 4)
    assertVector(8, 12, a + b)
    assertVector(4, 4, a - b)
    assertVector(12, 32, a * b)
    assertVector(3, 2, a / b)
    assertVector(12, 16, a * 2)
    assertVector(3, 4, a / 2)
    assertVector(-6, -8, -a)
    assertTrue(Vector2f(1, 2) == Vector2f(1, 2))
    assertFalse(Vector2f(1, 2) == Vector2f(1, 3))
end

function testVector3()
    local v = Vector3(1, 2, 2)
    assertEqual(9, v:lengthSq())
    assertEqual(3, v:length())
    local zero = Vector3()
    assertEqual(0, zero.z)
    v.z = 5
    assertEqual(5, v.z)
    local a, b = Vector3(2, 4, 6), Vector3(1, 2, 3)
    local sum = a + b
    assertEqual(3, sum.x); assertEqual(6, sum.y); assertEqual(9, sum.z)
    local diff = a - b
    assertEqual(1, diff.x); assertEqual(2, diff.y); assertEqual(3, diff.z)
    local prod = a * b
    assertEqual(18, prod.z)
    local quot = a / b
    assertEqual(2, quot.y)
    assertEqual(12, (a * 2).z)
    assertEqual(3, (a / 2).z)
    assertEqual(-4, (-a).y)
    assertTrue(Vector3(1, 2, 3) == Vector3(1, 2, 3))
    assertFalse(Vector3(1, 2, 3) == Vector3(1, 2, 4))
end

function testRectanglefCornersAndSize()
    local r = Rectanglef(10, 20, 30, 40)
    assertVector(10, 20, r:getLeftTop())
    assertVector(10, 20, r:getOrigin())
    assertVector(10, 60, r:getLeftBottom())
    assertVector(40, 60, r:getRightBottom())
    assertVector(40, 20, r:getRightTop())
    assertEqual(30, r:getWidth())
    assertEqual(40, r:getHeight())
    assertVector(30, 40, r:getSize())
    assertVector(25, 40, r:getCenter())
    local centred = Rectanglef(4, 2)
    assertVector(-2, -1, centred:getLeftTop())
    assertVector(2, 1, centred:getRightBottom())
    assertVector(0, 0, centred:getCenter())
    local empty = Rectanglef()
    assertEqual(0, empty:getWidth())
end

function testRectanglefIsInsideIncludesEdges()
    local r = Rectanglef(4, 2)
    local cases = {
        {2, 1, true}, {-2, -1, true}, {2, -1, true}, {-2, 1, true}, {0, 0, true},
        {2.001, 0, false}, {0, 1.001, false}, {-2.001, 0, false}, {0, -1.001, false},
    }
    for _, case in ipairs(cases) do
        assertEqual(case[3], r:isInside(Vector2f(case[1], case[2])), case[1] .. "," .. case[2])
    end
end

function testRectanglefSetOriginAndSize()
    local r = Rectanglef(0, 0, 10, 5)
    r:setOrigin(Vector2f(3, 4))
    assertVector(3, 4, r:getLeftTop())
    assertVector(13, 9, r:getRightBottom())
    r:setSize(Vector2f(1, 2))
    assertVector(3, 4, r:getLeftTop())
    assertVector(4, 6, r:getRightBottom())
end

function testCornersAreCopies()
    local r = Rectanglef(0, 0, 10, 10)
    local corner = r:getLeftTop()
    corner.x = 99
    assertEqual(0, r:getLeftTop().x)
end

function testColorf()
    local c = Colorf(0.25, 0.5, 0.75, 1)
    assertEqual(0.25, c.r); assertEqual(0.5, c.g); assertEqual(0.75, c.b); assertEqual(1, c.a)
    assertEqual(0.25, c:getR()); assertEqual(0.5, c:getG()); assertEqual(0.75, c:getB()); assertEqual(1, c:getA())
    c.a = 0.5
    assertEqual(0.5, c:getA())
    assertEqual(0, Colorf().r)
end

function testBitwiseFunctions()
    local cases = {
        {bitwise_and, 12, 10, 8}, {bitwise_or, 12, 10, 14}, {bitwise_xor, 12, 10, 6},
        {bitwise_and, 4294967295, 255, 255}, {bitwise_or, 4294967295, 0, -1},
        {bitwise_shift_right, -8, 1, -4}, {bitwise_shift_left, 1, 33, 2}, {bitwise_shift_left, 1, 31, -2147483648},
        {bitwise_shift_right, 16, -28, 1}, {bitwise_shift_left, -1, 4, -16}, {bitwise_shift_right, 8, 0, 8},
        {bitwise_shift_right, -2147483648, 31, -1},
    }
    for i, case in ipairs(cases) do
        assertEqual(case[4], case[1](case[2], case[3]), "case " .. i)
    end
    assertEqual(-1, bitwise_not(0))
    assertEqual(0, bitwise_not(4294967295))
    assertEqual(-6, bitwise_not(5))
end

function testIsDebugModeIsFalse()
    assertFalse(isDebugMode())
end
